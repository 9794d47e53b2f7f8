/*
 * Implements the spreadsheet control over a shared, read-only workbook supplied by a Loader. It
 * keeps the current sheet, the active cell's row and column, a MaxRow for each sheet and a view
 * scale, and each setter tells the listeners what changed. The active cell is looked up once and
 * cached until the next move, sheet change or load. readWorkbook builds the new workbook and its
 * MaxRow list before replacing anything, so a load that fails leaves the shown workbook and cell
 * in place.
 */
#include "import/WorkbookControl.h"

#include <algorithm>
#include <string>

#include "common/Error.h"
#include "common/WholeFile.h"
#include "import/WorkbookFile.h"

namespace varnello {

namespace {

// The single sheet, Sheet1, that the control shows before any workbook loads.
std::shared_ptr<const xls::Workbook> emptyWorkbook() {
    auto book = std::make_shared<xls::Workbook>();
    book->sheets.emplace_back();
    book->sheets.back().name = "Sheet1";
    book->compileFormats();
    return book;
}

int32_t lastValueRowOf(const xls::Workbook& book, const xls::Sheet& sheet) {
    const auto& cells = sheet.cells();
    // Walks the cells from the end and returns the 1-based row of the first one holding a value: a
    // value at 0-based row 9 gives 10.
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
        if (holdsValue(book, *it)) return static_cast<int32_t>(it->row) + 1;
    }
    return 0;
}

// The number of a cell: its value, 1 or 0 for truth values, 0 for anything else.
double numberOf(const xls::Cell* cell) {
    if (!cell) return 0;
    return cell->kind == xls::CellKind::Number || cell->kind == xls::CellKind::Boolean
               ? cell->number
               : 0;
}

}  // namespace

bool holdsValue(const xls::Workbook& book, const xls::Cell& cell) {
    return cell.kind != xls::CellKind::Text || !book.text(cell.text).empty();
}

// The loader captures a copy of the options, so it does not depend on the caller's object staying
// alive.
WorkbookControl::WorkbookControl(const csv::CsvOptions& csvOptions)
    : WorkbookControl([csvOptions](const std::filesystem::path& file) {
          // A folder, FIFO or device is refused by name before the reader would try it.
          if (const std::string problem = regularFileProblem(file); !problem.empty()) {
              throw Error(formatMessage("Cannot read workbook %s: %s", {file.string(), problem}));
          }
          return std::make_shared<const xls::Workbook>(readAnyWorkbookFile(file, csvOptions));
      }) {}

WorkbookControl::WorkbookControl(Loader loader)
    : loader_(std::move(loader)), book_(emptyWorkbook()) {
    // One MaxRow entry for the empty workbook's one sheet, so maxRow() can index by sheet_ - 1
    // before any load.
    maxRows_.assign(1, 1);
}

void WorkbookControl::setCol(int32_t col) {
    col_ = col;
    activeFound_ = false;
    notify(Change::ActiveCell);
}

void WorkbookControl::setRow(int32_t row) {
    row_ = row;
    activeFound_ = false;
    notify(Change::ActiveCell);
}

const xls::Cell* WorkbookControl::activeCell() const {
    if (!activeFound_) {
        // Looked up only on the first read after a change; setRow, setCol, setSheet and
        // readWorkbook each clear activeFound_.
        active_ = cellAt(row_, col_);
        activeFound_ = true;
    }
    return active_;
}

std::string WorkbookControl::text() const {
    const xls::Cell* cell = activeCell();
    return cell ? book_->displayText(*cell, display_) : std::string();
}

double WorkbookControl::number() const {
    return numberOf(activeCell());
}

bool WorkbookControl::holdsNumber() const {
    const xls::Cell* cell = activeCell();
    // Only a Number cell counts: a Boolean reads 1 or 0 through number() yet is not a number here.
    return cell != nullptr && cell->kind == xls::CellKind::Number;
}

int32_t WorkbookControl::sheetRowLimit() const {
    return book_->rowLimit;
}

int32_t WorkbookControl::maxRow() const {
    return maxRows_[static_cast<size_t>(sheet_ - 1)];
}

void WorkbookControl::setMaxRow(int32_t maxRow) {
    // Clamped to the range 1 through the workbook's row limit, so 0 becomes 1.
    maxRows_[static_cast<size_t>(sheet_ - 1)] = std::clamp(maxRow, 1, book_->rowLimit);
    notify(Change::MaxRow);
}

void WorkbookControl::setViewScale(int16_t percent) {
    // Clamped to the range 10 through 400 percent, so 500 becomes 400 while 70 is kept.
    viewScale_ = std::clamp<int16_t>(percent, 10, 400);
    notify(Change::ViewScale);
}

int32_t WorkbookControl::numSheets() const {
    return static_cast<int32_t>(book_->sheets.size());
}

void WorkbookControl::checkSheetIndex(int32_t sheet) const {
    if (sheet < 1 || sheet > numSheets()) {
        throw Error(formatMessage("Sheet index %s is out of range (the workbook has %s sheets)",
                                  {std::to_string(sheet), std::to_string(numSheets())}));
    }
}

void WorkbookControl::setSheet(int32_t sheet) {
    // Checked before anything changes, so a bad index throws with the sheet and the active cell as
    // they were.
    checkSheetIndex(sheet);
    sheet_ = sheet;
    activeFound_ = false;
    notify(Change::Sheet);
}

std::string WorkbookControl::sheetNameByIndex(int16_t sheet) const {
    checkSheetIndex(sheet);
    return book_->sheets[static_cast<size_t>(sheet - 1)].name;
}

void WorkbookControl::readWorkbook(const std::filesystem::path& file, int16_t& /*fileType*/) {
    // The file type is not needed: the reader tells the kinds apart by their content.
    std::shared_ptr<const xls::Workbook> book = loader_(file);
    if (book->sheets.empty()) {
        throw Error(
            formatMessage("Cannot read workbook %s: it holds no worksheet", {file.string()}));
    }
    std::vector<int32_t> maxRows;
    for (const xls::Sheet& sheet : book->sheets) {
        // A sheet's MaxRow is its last row holding a value, or 1 when the sheet has none.
        maxRows.push_back(std::max(lastValueRowOf(*book, sheet), 1));
    }
    book_ = std::move(book);
    maxRows_ = std::move(maxRows);
    // A loaded workbook always starts on its first sheet at row 1, column 1, whichever sheet was
    // current before.
    sheet_ = 1;
    row_ = 1;
    col_ = 1;
    activeFound_ = false;
    notify(Change::Workbook);
}

void WorkbookControl::refreshView() {
    notify(Change::Refresh);
}

const xls::Sheet& WorkbookControl::currentSheet() const {
    return book_->sheets[static_cast<size_t>(sheet_ - 1)];
}

const xls::Cell* WorkbookControl::cellAt(int32_t row, int32_t col) const {
    if (row < 1 || col < 1) return nullptr;
    // Rows and columns are 1-based here and 0-based in the sheet; anything below 1 reads as empty.
    return currentSheet().find(static_cast<uint32_t>(row - 1), static_cast<uint32_t>(col - 1));
}

std::string WorkbookControl::cellText(int32_t row, int32_t col) const {
    const xls::Cell* cell = cellAt(row, col);
    return cell ? book_->displayText(*cell, display_) : std::string();
}

double WorkbookControl::cellNumber(int32_t row, int32_t col) const {
    return numberOf(cellAt(row, col));
}

int32_t WorkbookControl::lastValueRow() const {
    return lastValueRowOf(*book_, currentSheet());
}

int32_t WorkbookControl::lastValueColumn() const {
    int32_t last = 0;
    for (const xls::Cell& cell : currentSheet().cells()) {
        // Takes the largest 1-based column over all cells holding a value; cells whose text is
        // empty are passed over.
        if (holdsValue(*book_, cell)) last = std::max<int32_t>(last, cell.col + 1);
    }
    return last;
}

void WorkbookControl::setFormatOptions(xls::FormatOptions options) {
    display_ = xls::DisplaySettings(std::move(options));
    notify(Change::Refresh);
}

void WorkbookControl::addListener(Listener* listener) {
    listeners_.add(listener);
}

void WorkbookControl::removeListener(Listener* listener) {
    listeners_.remove(listener);
}

void WorkbookControl::notify(Change change) {
    // The row import moves the active cell for every cell it reads: no copy per move.
    listeners_.notify([change](Listener& listener) { listener.controlChanged(change); });
}

}  // namespace varnello
