#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "common/ListenerList.h"
#include "import/SpreadsheetControl.h"
#include "import/csv/CsvReader.h"
#include "import/xls/Workbook.h"

namespace varnello {

// The spreadsheet control over a workbook read by our own reader. Without a workbook it
// holds one empty sheet, "Sheet1". After a workbook loads, its first worksheet is current
// (not the sheet that was active when the file was saved): the dialog's sheet list and the row
// import then both start from the same, predictable sheet. MaxRow starts at each sheet's
// last row that holds a value (at least 1); setting it changes only what the view shows,
// never what cells read. Rows or columns below 1 or past the sheet read as empty cells.
class WorkbookControl : public SpreadsheetControl {
  public:
    using Loader =
        std::function<std::shared_ptr<const xls::Workbook>(const std::filesystem::path& file)>;

    // What changed, for views.
    enum class Change { Workbook, Sheet, MaxRow, ActiveCell, ViewScale, Refresh };
    class Listener {
      public:
        virtual ~Listener() = default;
        virtual void controlChanged(Change change) = 0;
    };

    // Reads workbook files of every kind (.xls, .xlsx, CSV text), told apart by their content;
    // CSV dates in the regional short date of the options.
    explicit WorkbookControl(const csv::CsvOptions& csvOptions = {});
    explicit WorkbookControl(Loader loader);

    int32_t col() const override { return col_; }
    void setCol(int32_t col) override;
    int32_t row() const override { return row_; }
    void setRow(int32_t row) override;
    std::string text() const override;
    double number() const override;
    bool holdsNumber() const override;
    int32_t sheetRowLimit() const override;
    int32_t maxRow() const override;
    void setMaxRow(int32_t maxRow) override;
    void setViewScale(int16_t percent) override;
    int32_t numSheets() const override;
    int32_t sheet() const override { return sheet_; }
    void setSheet(int32_t sheet) override;
    std::string sheetNameByIndex(int16_t sheet) const override;
    void readWorkbook(const std::filesystem::path& file, int16_t& fileType) override;
    void refreshView() override;
    bool uses1904DateSystem() const override { return book_->date1904; }

    // --- beyond the control's operations: for the view and the command line ---
    int16_t viewScale() const { return viewScale_; }
    const xls::Workbook& workbook() const { return *book_; }
    const xls::Sheet& currentSheet() const;
    // The displayed text and the number of any cell of the current sheet (1-based).
    std::string cellText(int32_t row, int32_t col) const;
    double cellNumber(int32_t row, int32_t col) const;
    // The cell itself, or nullptr when it is empty.
    const xls::Cell* cellAt(int32_t row, int32_t col) const;
    // The last row and column of the current sheet that hold a value (0 when none).
    int32_t lastValueRow() const;
    int32_t lastValueColumn() const;

    // Regional settings for displayed numbers and dates.
    void setFormatOptions(xls::FormatOptions options);
    const xls::FormatOptions& formatOptions() const { return display_.options(); }

    void addListener(Listener* listener);
    void removeListener(Listener* listener);

  private:
    void notify(Change change);
    void checkSheetIndex(int32_t sheet) const;
    // The active cell, found once per move: the row import reads its number and its text.
    const xls::Cell* activeCell() const;

    Loader loader_;
    std::shared_ptr<const xls::Workbook> book_;
    std::vector<int32_t> maxRows_;  // per sheet
    int32_t sheet_ = 1;
    int32_t row_ = 1;
    int32_t col_ = 1;
    int16_t viewScale_ = 100;
    mutable const xls::Cell* active_ = nullptr;
    mutable bool activeFound_ = false;
    xls::DisplaySettings display_;
    ListenerList<Listener> listeners_;
};

// Whether a cell counts as holding a value: anything but a text that is empty (a formula
// whose result is the empty string shows nothing).
bool holdsValue(const xls::Workbook& book, const xls::Cell& cell);

}  // namespace varnello
