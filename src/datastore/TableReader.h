#pragma once

#include <filesystem>

#include "datastore/RecordStore.h"

namespace varnello {

// Reads a table file into record versions and a change log; the table-file layer
// implements it. Fails with the reader's message when the file is not a data packet.
class TableReader {
  public:
    virtual ~TableReader() = default;
    virtual RecordStore read(const std::filesystem::path& path) = 0;
};

}  // namespace varnello
