#pragma once

#include <filesystem>
#include <string>

#include "datastore/TableReader.h"
#include "datastore/TableWriter.h"

namespace varnello {

class Table;

// The tables' files: reads XML and binary data packets, writes XML data packets, and loads a
// table from a file. One object serves every table; hand it to the data module as both
// its reader and its writer:
//
//     TableFiles files(locale.decimalPoint());     // the user's decimal separator
//     DataModule dm(tableFolder, &files, &files);       // reads the files that exist
//     files.load(dm.gainData, dm.gainData.filePath());   // later loads
//     dm.gainData.writeToFile(path);             // writes through `files`
//
// The object must outlive the tables that write through it.
class TableFiles : public TableReader, public TableWriter {
  public:
    explicit TableFiles(char decimalSeparator = '.') : decimalSeparator_(decimalSeparator) {}

    // The separator written in Float values. Reading takes "." and "," alike.
    char decimalSeparator() const { return decimalSeparator_; }
    void setDecimalSeparator(char separator) { decimalSeparator_ = separator; }

    // Reads a whole file. Fails with "Cannot open file %s" when it cannot be read and with
    // "<file> is not a valid data packet: ..." when it is empty or no data packet. String
    // fields that `declared` names take its widths (see TableReader).
    RecordStore read(const std::filesystem::path& path, const FieldList& declared) override;
    RecordStore read(const std::filesystem::path& path) { return read(path, {}); }

    // Writes the table as an XML data packet, replacing the file atomically; fails with
    // "Cannot create file %s", leaving an old file whole.
    void write(const Table& table, const std::filesystem::path& path) override;

    // Load from file: closes the table (which first writes it to its own file when it has
    // changes; a failure of that write leaves the table open and fails the load), reads the
    // file and opens the table with its contents, ChangesSinceOpen at 0. When the file cannot
    // be read, is empty ("<table>: Missing data provider or data packet"), is no data packet
    // or lacks one of the table's fields, the load fails and the table stays closed. A table
    // that still holds what it read from this file, while the file is unchanged (the stamp
    // the table keeps, see Table::sourceStamp), is reopened without reading the file again.
    void load(Table& table, const std::filesystem::path& path);

  private:
    char decimalSeparator_;
};

}  // namespace varnello
