/*
 * Reads spreadsheet rows into gain records, one for each column definition in each row, and
 * replaces the gain table's contents with them. It also renumbers column definitions from their
 * letters and finds a sheet's last filled row. readImportRecords checks the request, loads the
 * workbook and checks the range against the sheet's row limit before readGainRecords builds every
 * record in a separate RecordStore. Only then does importGainRows hand that store to the gain
 * table.
 */
#include "import/RowImport.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/Error.h"
#include "datastore/FieldValues.h"
#include "datastore/Table.h"
#include "import/ColumnLetters.h"
#include "import/DateRoutines.h"
#include "import/SpreadsheetControl.h"

namespace varnello {

namespace {

// Serial day 0 of the 1904 date system, 1 January 1904, in the 1900 one.
constexpr int32_t k1904Offset = 1462;

// Far beyond every serial that serialDayToDate accepts, and within 32 bits with the 1904
// offset added.
constexpr double kSerialBound = 1e9;

struct Definition {
    int32_t column;
    int32_t amplifier;
};

// ColumnNumber and AmplifierNumber of the posted column definitions, in table order.
std::vector<Definition> readDefinitions(const Table& definitions) {
    const size_t columnField = definitions.fieldByName("ColumnNumber");
    const size_t amplifierField = definitions.fieldByName("AmplifierNumber");
    const RecordStore& store = definitions.store();
    const RecordLayout& layout = store.layout();
    // A null ColumnNumber or AmplifierNumber reads as 0 instead of failing.
    const auto integerOf = [&](const std::byte* record, size_t field) {
        return layout.isNull(record, field) ? 0 : layout.getInteger(record, field);
    };
    std::vector<Definition> list;
    list.reserve(definitions.order().size());
    for (uint32_t version : definitions.order()) {
        const std::byte* record = store.record(version);
        list.push_back({integerOf(record, columnField), integerOf(record, amplifierField)});
    }
    return list;
}

// The date of a row: its column-1 number rounded half to even, as a serial day of the
// workbook's date system.
DateTimeValue rowDate(double serialCell, bool date1904) {
    // nearbyint rounds in the current rounding mode, which is half to even by default: 45000.5
    // gives 45000 and 45001.5 gives 45002. The negated test also refuses NaN, because every
    // comparison with NaN is false, and it keeps the int32 cast and the 1904 addition from
    // overflowing.
    const double whole = std::nearbyint(serialCell);
    if (!(std::fabs(whole) < kSerialBound)) throw Error("Invalid argument to date encode");
    const auto serial = static_cast<int32_t>(whole);
    return serialDayToDate(date1904 ? serial + k1904Offset : serial);
}

// Refuses a range of more than `limit` rows.
void checkRowCount(const RowImportRequest& request, int64_t limit) {
    // Counted in 64 bits so that a range such as 1 to INT32_MAX cannot overflow; a reversed range
    // gives 0 or less and passes.
    const int64_t rows = int64_t{request.toRow} - request.fromRow + 1;
    if (rows > limit) {
        throw Error(formatMessage("Too many rows to import: %s (at most %s)",
                                  {std::to_string(rows), std::to_string(limit)}));
    }
}

// A cell's text as a message quotes it: at most 40 bytes, cut between characters.
std::string quotedCellText(const std::string& text) {
    constexpr size_t kMost = 40;
    if (text.size() <= kMost) return '"' + text + '"';
    size_t end = kMost;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut falls before a character's
    // lead byte. If byte 40 is the second byte of a two-byte character, end becomes 39 and that
    // character is dropped whole.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return '"' + text.substr(0, end) + "...\"";
}

// Refuses the active cell, the date or time of a row that a merge would key its records by,
// when it holds no number: its number would be a made-up date or time.
void requireNumber(const SpreadsheetControl& source, const char* column, int32_t row,
                   const char* what) {
    // Only a cell holding a number passes; TRUE, FALSE, errors and texts are refused even though
    // number() gives them a value.
    if (source.holdsNumber()) return;
    const std::string cell = column + std::to_string(row);
    const std::string text = source.text();
    const std::string found = text.empty() ? "is empty" : "holds " + quotedCellText(text);
    throw Error(
        formatMessage("cell %s %s, not a %s; a merge takes only rows with a date and a time",
                      {cell, found, what}));
}

void checkRequest(const RowImportRequest& request) {
    // Runs before the workbook loads, so a missing instrument fails without replacing the workbook
    // the control shows.
    if (!request.instrument) {
        throw Error(formatMessage("Could not convert variant of type (%s) into type (%s)",
                                  {"Null", "String"}));
    }
    checkRowCount(request, kMaxImportRows);
}

// The gain records of the rows, built apart from the gain table.
RecordStore readGainRecords(const RowImportRequest& request, SpreadsheetControl& source,
                            const std::vector<Definition>& definitions, const Table& gain,
                            UndatedRows undatedRows) {
    const bool refuseUndated = undatedRows == UndatedRows::Refuse;
    RecordStore records(gain.fields());
    const RecordLayout& layout = records.layout();
    const size_t machineField = gain.fieldByName("MachineID");
    const size_t dateField = gain.fieldByName("GainDateTime");
    const size_t amplifierField = gain.fieldByName("Amplifier");
    const size_t valueField = gain.fieldByName("GainValue");
    const std::string& valueName = gain.fields()[valueField].name;
    const size_t rowField = gain.fieldByName("iRow");

    // The record being made: the instrument stays, the other fields are set for each record.
    std::vector<std::byte> record(layout.size(), std::byte{0});
    // MachineID is written once into the reused buffer; each record after that overwrites only the
    // date, amplifier, value and row fields.
    layout.setString(record.data(), machineField, *request.instrument);

    const bool date1904 = source.uses1904DateSystem();
    // Reserving only for a range that is not reversed keeps the size cast from turning a negative
    // count into a huge one.
    if (request.toRow >= request.fromRow) {
        records.reserve(static_cast<size_t>(int64_t{request.toRow} - request.fromRow + 1) *
                        definitions.size());
    }
    // The counter is 64-bit so that r <= toRow still ends when toRow is INT32_MAX.
    for (int64_t r = request.fromRow; r <= request.toRow; ++r) {
        const auto row = static_cast<int32_t>(r);
        try {
            source.setRow(row);
            source.setCol(1);
            if (refuseUndated) requireNumber(source, "A", row, "date");
            const double serialCell = source.number();
            source.setCol(2);
            if (refuseUndated) requireNumber(source, "B", row, "time");
            const DateTimeValue dateTime = rowDate(serialCell, date1904) + source.number();
            // With no definitions a row adds no record, but its date and time are still read, so a
            // bad date still fails the import.
            if (definitions.empty()) continue;
            const int64_t milliseconds = calendarMilliseconds(dateTime);
            for (const Definition& definition : definitions) {
                source.setCol(definition.column);
                const double value = finiteFloat(valueName, source.number());
                layout.setMilliseconds(record.data(), dateField, milliseconds);
                layout.setInteger(record.data(), amplifierField, definition.amplifier);
                layout.setFloat(record.data(), valueField, value);
                layout.setInteger(record.data(), rowField, row);
                records.addVersion(RowState::kInserted, record.data());
            }
        } catch (const Error& error) {
            // Any Error raised while reading the row, whether from the control or from a field, is
            // rethrown with the row number attached.
            throw RowImportError(row, error.what());
        }
    }
    return records;
}

}  // namespace

RecordStore readImportRecords(const RowImportRequest& request, SpreadsheetControl& source,
                              Table& columnDefinitions, Table& instruments, Table& gain,
                              UndatedRows undatedRows,
                              const std::function<void()>& workbookLoaded) {
    columnDefinitions.open();
    instruments.open();
    gain.open();
    checkRequest(request);

    int16_t fileType = 11;
    source.readWorkbook(request.workbook, fileType);
    source.setSheet(request.sheetIndex);
    source.setViewScale(kImportViewScale);
    source.setRow(1);
    source.setCol(1);
    if (workbookLoaded) workbookLoaded();
    // Checked again once the workbook's kind is known: with a .xls, whose sheets hold 65,536 rows,
    // a range of 70,000 rows fails here, before any record is made.
    checkRowCount(request, std::min<int64_t>(kMaxImportRows, source.sheetRowLimit()));

    return readGainRecords(request, source, readDefinitions(columnDefinitions), gain, undatedRows);
}

void importGainRows(const RowImportRequest& request, SpreadsheetControl& source,
                    Table& columnDefinitions, Table& instruments, Table& gain,
                    const std::function<void()>& workbookLoaded) {
    // readImportRecords finishes before replaceWithAppended runs, so any error reaches the caller
    // with the gain table unchanged. Undated rows read as 0.
    gain.replaceWithAppended(readImportRecords(request, source, columnDefinitions, instruments,
                                               gain, UndatedRows::ReadAsZero, workbookLoaded));
}

void recomputeColumnNumbers(Table& columnDefinitions) {
    Table& table = columnDefinitions;
    if (table.isEmpty()) return;
    const size_t letters = table.fieldByName("ColumnLetter");
    const size_t number = table.fieldByName("ColumnNumber");
    for (table.first(); !table.eof(); table.next()) {
        table.edit();
        table.setInteger(number, columnLetterToNumber(table.asString(letters)));
        table.post();
    }
}

int32_t findLastRow(SpreadsheetControl& control) {
    // Example: with column 1 filled in rows 2 to 5 and row 6 empty, the result is 5 and the active
    // cell is left on row 6. When row 2 is empty, the result is 0.
    int32_t last = 0;
    control.setRow(2);
    control.setCol(1);
    while (!control.text().empty()) {
        last = control.row();
        // Stops at the largest row an int32 holds, where last + 1 would overflow.
        if (last == INT32_MAX) break;
        control.setRow(last + 1);
    }
    return last;
}

}  // namespace varnello
