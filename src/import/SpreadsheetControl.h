#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "import/xls/SheetLimits.h"

namespace varnello {

// The spreadsheet control through which the sheet-import dialog and the row import read a
// workbook: one workbook, a current sheet and an active cell. Rows, columns and sheets
// count from 1. Failures are raised as Error with a message for the default error box.
class SpreadsheetControl {
  public:
    virtual ~SpreadsheetControl() = default;

    // Col: column of the active cell.
    virtual int32_t col() const = 0;
    virtual void setCol(int32_t col) = 0;
    // Row: row of the active cell; reads give the row last set.
    virtual int32_t row() const = 0;
    virtual void setRow(int32_t row) = 0;

    // Text: the displayed text of the active cell (UTF-8); empty exactly when the cell is.
    virtual std::string text() const = 0;
    // Number: the numeric value of the active cell: the exact double of numbers, dates and
    // formula results; 1 or 0 for TRUE or FALSE; 0 for texts, errors and empty cells.
    virtual double number() const = 0;
    // Whether the active cell holds a number (a date or time, a formula's numeric result):
    // false for texts, TRUE and FALSE, errors and empty cells, whose number() is made up.
    virtual bool holdsNumber() const = 0;

    // The most rows a sheet of the loaded workbook's kind holds (a .xls sheet's unless the
    // control says otherwise).
    virtual int32_t sheetRowLimit() const { return xls::kBiffRowLimit; }

    // MaxRow: the rows of the current sheet that the view shows.
    virtual int32_t maxRow() const = 0;
    virtual void setMaxRow(int32_t maxRow) = 0;

    // ViewScale: the view's scale in percent.
    virtual void setViewScale(int16_t percent) = 0;

    // NumSheets: the number of sheets of the workbook.
    virtual int32_t numSheets() const = 0;
    // Sheet: index of the current sheet; setting it makes that sheet current.
    virtual int32_t sheet() const = 0;
    virtual void setSheet(int32_t sheet) = 0;
    // SheetNameByIndex: the name of a sheet (UTF-8).
    virtual std::string sheetNameByIndex(int16_t sheet) const = 0;

    // ReadWorkbook: loads a workbook in place of the one shown. The file type (11 for
    // "Excel 97/Excel 8", 4 for "Excel 5 and 7/95") is a hint only: either loads either
    // kind. A workbook that cannot be read leaves the one shown as it was.
    virtual void readWorkbook(const std::filesystem::path& file, int16_t& fileType) = 0;

    // Whether the workbook counts its serial days in the 1904 date system (serial 0 is
    // 1 January 1904) rather than the 1900 one.
    virtual bool uses1904DateSystem() const = 0;

    // RefreshView: redraws the view.
    virtual void refreshView() = 0;
};

}  // namespace varnello
