#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/Error.h"
#include "datastore/RecordStore.h"
#include "import/xls/SheetLimits.h"

namespace varnello {

class SpreadsheetControl;
class Table;

// The most rows one import reads: every row of the largest sheet (an .xlsx or CSV text's).
// A larger range would ask for millions of records; it is refused before anything changes,
// and a range larger than the loaded workbook's sheets (65,536 rows in a .xls) before any
// record is made.
inline constexpr int64_t kMaxImportRows = xls::kLargeSheetRowLimit;

// The view scale, in percent, at which the sheet-import dialog and the Spreadsheets tab show a
// workbook chosen for import.
inline constexpr int16_t kImportViewScale = 70;

// What the row import reads besides the tables: the workbook, sheet and rows chosen in the
// sheet-import dialog, and the instrument chosen on the Definition tab.
struct RowImportRequest {
    std::filesystem::path workbook;  // the workbook the dialog showed, full path
    int32_t sheetIndex = 1;          // 1-based: the sheet the dialog showed
    int32_t fromRow = 0;
    int32_t toRow = 0;
    // The MachineID of the chosen instrument; nullopt when none is chosen or the chosen
    // instrument's MachineID is null (the lookup's key is then null).
    std::optional<std::string> instrument;
};

// An error while the import read one row of the workbook: the message is the error's own
// ("Invalid argument to date encode"), and row() says which spreadsheet row it was.
class RowImportError : public Error {
  public:
    RowImportError(int32_t row, const std::string& message) : Error(message), row_(row) {}
    int32_t row() const { return row_; }
    // The message with the row in front: "Row 7: Invalid argument to date encode".
    std::string withRow() const { return "Row " + std::to_string(row_) + ": " + what(); }

  private:
    int32_t row_;
};

// What the row import makes of a row whose date or time cell (column 1 or 2) holds no number:
// a text, nothing, an error, TRUE or FALSE.
enum class UndatedRows {
    ReadAsZero,  // Import Data: the cell reads as 0, as the control's number gives it
    Refuse,      // a merge keyed by date-time: a RowImportError naming the row and the cell
};

// Import Data once the dialog closed with OK: fills the gain table from the workbook.
//
// 1. Opens the three tables and checks the request: without an instrument it fails with
//    "Could not convert variant of type (Null) into type (String)", and a range of more than
//    kMaxImportRows rows with "Too many rows to import: <n> (at most 1048576)".
// 2. Loads the workbook into `source` (file type 11, which loads either kind), makes sheet
//    `sheetIndex` current, sets ViewScale 70, Row 1 and Col 1, then calls `workbookLoaded`
//    (where the main window shows its sheet view).
// 3. For each row r from fromRow to toRow (none when toRow < fromRow), reads the date and time
//    once: the column-1 number rounded half to even is a serial day (1,462 days later in a
//    workbook of the 1904 date system) that serialDayToDate turns into a date, plus the
//    column-2 number (a cell without a number reads 0, see UndatedRows). Then for each posted
//    record d of the column-definition table, in table order, one gain record: MachineID the
//    instrument, GainDateTime that date and time, Amplifier the AmplifierNumber of d, GainValue the
//    number in row r and column ColumnNumber of d (a null definition field reads 0), iRow r. Rows
//    past the data read as empty cells, 0.
// 4. Replaces the gain table's contents with those records (Table::replaceWithAppended):
//    the table, change log, ChangesSinceOpen and current record end exactly as emptying the
//    table and appending and posting each record would leave them.
//
// Any error (the checks, the control's, "Invalid argument to date encode" for a date outside
// the years 1 to 9999, a value a gain field cannot hold) ends the import; one met while a row
// was read comes as a RowImportError naming the row. Either way the import ends with the gain table
// untouched: its records, change log and current record stay as they were, and no file is
// written. The column-definition table is only read; its current record does not move.
void importGainRows(const RowImportRequest& request, SpreadsheetControl& source,
                    Table& columnDefinitions, Table& instruments, Table& gain,
                    const std::function<void()>& workbookLoaded = {});

// Steps 1 to 3 of importGainRows, with its checks and errors: the gain records of the rows,
// built apart from the gain table, which stays untouched. With UndatedRows::Refuse a row whose
// date or time cell holds no number fails as "Row 7: cell A7 holds "03.04.2024", not a date;
// a merge takes only rows with a date and a time" (or "cell B7 is empty, not a time").
RecordStore readImportRecords(const RowImportRequest& request, SpreadsheetControl& source,
                              Table& columnDefinitions, Table& instruments, Table& gain,
                              UndatedRows undatedRows,
                              const std::function<void()>& workbookLoaded = {});

// Sets ColumnNumber of every column definition, first to last, to the number of its
// ColumnLetter, posting each change; the table is not written to its file.
void recomputeColumnNumbers(Table& columnDefinitions);

// Find last row on the control's current sheet: the last row of the unbroken run of
// non-empty column-1 cells that starts at row 2, or 0 when row 2 is empty. Row 1 is not
// looked at. Leaves the active cell on the first empty cell below the run.
int32_t findLastRow(SpreadsheetControl& control);

}  // namespace varnello
