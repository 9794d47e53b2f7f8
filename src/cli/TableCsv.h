#pragma once

#include <iosfwd>

namespace varnello {
class Table;
class RecordStore;
}  // namespace varnello

namespace varnello::cli {

// Prints a header row of the field names, then one line per current record in table order.
// String as UTF-8 text (quoted with doubled quotes when it holds a comma, quote or line
// break), Integer in decimal, Float as the shortest text that reads back as the same double,
// DateTime as YYYY-MM-DDTHH:MM:SS.mmm, null as an empty cell.
void printTableCsv(const Table& table, std::ostream& out);

// Prints every record version in record-number order, with two leading columns "#" (the
// record number) and "RowState".
void printVersionsCsv(const RecordStore& store, std::ostream& out);

// Prints the change log, one "record,earlier,kind" line per entry.
void printChangeLog(const RecordStore& store, std::ostream& out);

}  // namespace varnello::cli
