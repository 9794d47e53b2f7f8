/*
 * Writes a record store as CSV in one of three ways: the current table in its own order, every
 * stored version with its number and row state, or the change log. printHeader and printRecord are
 * shared by the first two. printText gives field names and string values the same conversion and
 * quoting.
 */
#include "cli/TableCsv.h"

#include <ostream>
#include <string>

#include "common/DateTimeValue.h"
#include "common/NumberText.h"
#include "common/TableBytes.h"
#include "datastore/Table.h"

namespace varnello::cli {

namespace {

// Bytes are turned into UTF-8 first, and the quoting test runs on that text. The text is quoted
// only for a comma, quote, CR or LF, with inner quotes doubled.
void printText(std::string_view bytes, std::ostream& out) {
    const std::string text = tableBytesToUtf8(bytes);
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        out << text;
        return;
    }
    out << '"';
    for (char c : text) {
        if (c == '"') out << '"';
        out << c;
    }
    out << '"';
}

void printHeader(const FieldList& fields, std::ostream& out) {
    for (size_t f = 0; f < fields.size(); ++f) {
        if (f > 0) out << ',';
        printText(fields[f].name, out);
    }
    out << '\n';
}

void printRecord(const RecordStore& store, const std::byte* record, std::ostream& out) {
    const FieldList& fields = store.fields();
    const RecordLayout& layout = store.layout();
    for (size_t f = 0; f < fields.size(); ++f) {
        if (f > 0) out << ',';
        // A null field prints nothing; its comma was already written, so the cell stays empty.
        if (layout.isNull(record, f)) continue;
        switch (fields[f].type) {
            case FieldType::String:
                printText(layout.getString(record, f), out);
                break;
            case FieldType::Integer:
                out << layout.getInteger(record, f);
                break;
            case FieldType::Float:
                out << shortestDouble(layout.getFloat(record, f));
                break;
            case FieldType::DateTime:
                out << formatIsoMilliseconds(layout.getMilliseconds(record, f));
                break;
        }
    }
    out << '\n';
}

}  // namespace

void printTableCsv(const Table& table, std::ostream& out) {
    const RecordStore& store = table.store();
    printHeader(store.fields(), out);
    for (uint32_t v : table.order())
        printRecord(store, store.record(v), out);
}

void printVersionsCsv(const RecordStore& store, std::ostream& out) {
    // The two extra headings line up with the number and row state that lead each version row.
    out << "#,RowState,";
    printHeader(store.fields(), out);
    for (uint32_t v = 0; v < store.versionCount(); ++v) {
        // Numbers are 1-based, so version 0 prints as 1. The row state goes through int so that it
        // is written as a decimal number.
        out << v + 1 << ',' << int{store.rowState(v)} << ',';
        printRecord(store, store.record(v), out);
    }
}

void printChangeLog(const RecordStore& store, std::ostream& out) {
    for (const LogEntry& entry : store.changeLog()) {
        out << entry.record << ',' << entry.earlier << ',' << entry.kind << '\n';
    }
}

}  // namespace varnello::cli
