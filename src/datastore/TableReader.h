#pragma once

#include <filesystem>

#include "datastore/RecordStore.h"

namespace varnello {

// Reads a table file into record versions and a change log; the table-file layer
// implements it. Fails with the reader's message when the file is not a data packet.
class TableReader {
  public:
    virtual ~TableReader() = default;
    // `declared` are the fields of the table the file is read for: a String field of the file
    // that one of them names holds values as wide as that field, whatever the file declares.
    virtual RecordStore read(const std::filesystem::path& path, const FieldList& declared) = 0;
};

}  // namespace varnello
