#pragma once

#include <filesystem>

namespace varnello {

class Table;

// Writes a table to a file; the table-file layer implements it. Fails with
// "Cannot create file %s" when the file cannot be written.
class TableWriter {
  public:
    virtual ~TableWriter() = default;
    virtual void write(const Table& table, const std::filesystem::path& path) = 0;
};

}  // namespace varnello
