/*
 * Stores a workbook as read and shows its cells as text. A Sheet keeps its cells in one vector
 * sorted by row, then column, with rowStart_ marking where each row's slice begins, so lookups are
 * an index step plus a short search; setCells builds that index. Workbook keeps every text back to
 * back in one string with end offsets, and turns the FORMAT and XF records into compiled formats
 * when compileFormats runs after all of them are read. Showing a number picks the XF's format, or
 * for built-in short dates the one DisplaySettings compiled from the regional options, and falls
 * back on General where a format writes nothing.
 */
#include "import/xls/Workbook.h"

#include <algorithm>

namespace varnello::xls {

// Rows at or past rowCount_ and rows with no cells give nullptr before any search.
const Cell* Sheet::find(uint32_t row, uint32_t col) const {
    if (row >= rowCount_) return nullptr;
    const Cell* begin = cells_.data() + rowStart_[row];
    const Cell* end = cells_.data() + rowStart_[row + 1];
    if (begin == end) return nullptr;
    // Rows are mostly dense: try the direct place first.
    const uint32_t first = begin->col;
    // In a row with no gaps from its first column, col sits col - first places after begin: first
    // 2 and col 5 give begin + 3. The bound keeps that place inside the row, and the column
    // compare catches rows that do have gaps.
    if (col >= first && col - first < static_cast<uint32_t>(end - begin)) {
        const Cell* direct = begin + (col - first);
        if (direct->col == col) return direct;
    }
    // Otherwise a binary search by column, which holds because each row's slice is sorted by
    // column and has each column once.
    const Cell* it = std::lower_bound(begin, end, col,
                                      [](const Cell& c, uint32_t value) { return c.col < value; });
    return it != end && it->col == col ? it : nullptr;
}

// For a row past the last stored one, both ends are nullptr, which still makes an empty range.
const Cell* Sheet::rowBegin(uint32_t row) const {
    return row < rowCount_ ? cells_.data() + rowStart_[row] : nullptr;
}

const Cell* Sheet::rowEnd(uint32_t row) const {
    return row < rowCount_ ? cells_.data() + rowStart_[row + 1] : nullptr;
}

namespace {

// Row-major order, the order cells_ keeps. Two cells at one place compare false both ways, so
// stable_sort keeps them in read order.
bool before(const Cell& a, const Cell& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
}

}  // namespace

void Sheet::setCells(std::vector<Cell> cells) {
    // Cells come in order from every writer seen: one pass checks the order and builds the
    // row index; only cells out of order or at one place twice need the sort.
    if (!indexOrdered(cells)) {
        // The sort must be stable so that, of cells at one place, the one read last is still last
        // and wins below.
        std::stable_sort(cells.begin(), cells.end(), before);
        // Of several cells at one place the last one read counts.
        size_t out = 0;
        // Compacts in place: a cell at the same place as the last kept one overwrites it. Cells A
        // then B both at row 3, column 1 leave only B.
        for (size_t i = 0; i < cells.size(); ++i) {
            if (out > 0 && cells[out - 1].row == cells[i].row &&
                cells[out - 1].col == cells[i].col) {
                cells[out - 1] = cells[i];
            } else {
                cells[out++] = cells[i];
            }
        }
        cells.resize(out);
        // The sorted, unique cells now pass, so this call only builds the index, and its result is
        // not needed.
        indexOrdered(cells);
    }
    cells_ = std::move(cells);
}

bool Sheet::indexOrdered(const std::vector<Cell>& cells) {
    // rowCount_ is taken from the last cell as though the cells were ordered. A last cell in row 9
    // gives 10 rows and 11 rowStart_ entries, the last one being the end of all cells.
    rowCount_ = cells.empty() ? 0 : cells.back().row + 1u;
    colCount_ = 0;
    rowStart_.resize(static_cast<size_t>(rowCount_) + 1);
    uint32_t nextRow = 0;  // the first row whose start is not set yet
    uint32_t maxCol = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        const Cell& cell = cells[i];
        // Out of order; a row past the last cell's shows that before the index is written.
        if ((i > 0 && !before(cells[i - 1], cell)) || cell.row >= rowCount_) return false;
        // Every row up to this cell's that has no start yet begins here, which gives rows without
        // cells an empty slice. With cells only in rows 0 and 3, rows 1, 2 and 3 all start at the
        // first row-3 cell.
        while (nextRow <= cell.row)
            rowStart_[nextRow++] = static_cast<uint32_t>(i);
        maxCol = std::max<uint32_t>(maxCol, cell.col);
    }
    // Rows after the last cell's row, and the closing entry, point past all cells.
    while (nextRow <= rowCount_)
        rowStart_[nextRow++] = static_cast<uint32_t>(cells.size());
    colCount_ = cells.empty() ? 0 : maxCol + 1;
    return true;
}

// Text i runs from the end of text i-1 (or from 0) to its own end. Indexes past the last ended
// text give an empty view.
std::string_view Workbook::text(uint32_t index) const {
    if (index >= textEnds_.size()) return {};
    const size_t begin = index == 0 ? 0 : textEnds_[index - 1];
    return std::string_view(texts_).substr(begin, textEnds_[index] - begin);
}

uint32_t Workbook::addText(std::string_view utf8) {
    texts_ += utf8;
    return endText();
}

// Records the current end of texts_, so it also closes a text the caller wrote straight into
// textBuffer(). Nothing else may be appended between starting such a text and ending it.
uint32_t Workbook::endText() {
    textEnds_.push_back(texts_.size());
    return static_cast<uint32_t>(textEnds_.size() - 1);
}

void Workbook::addFormat(uint16_t number, std::string code) {
    formatCodes_.emplace_back(number, std::move(code));
}

void Workbook::addXf(uint16_t formatNumber) {
    xfFormats_.push_back(formatNumber);
}

// Compiles the two regional short dates once; the one with time is the short date followed by
// h:mm.
DisplaySettings::DisplaySettings(FormatOptions options)
    : options_(std::move(options)),
      shortDate_(NumberFormat::compile(options_.shortDate)),
      shortDateTime_(NumberFormat::compile(options_.shortDate + " h:mm")) {}

void Workbook::compileFormats() {
    // Built-in codes are compiled with the default options; the short date of the built-in
    // date formats follows the options when texts are shown (see appendDisplayText).
    const FormatOptions defaults;
    std::vector<std::pair<uint16_t, size_t>> compiledByNumber;
    compiled_.clear();
    xfCompiled_.clear();
    xfShows_.clear();
    const auto hasRecord = [&](uint16_t number) {
        return std::any_of(formatCodes_.begin(), formatCodes_.end(),
                           [&](const auto& entry) { return entry.first == number; });
    };
    for (uint16_t number : xfFormats_) {
        // Formats 14 and 22 follow the regional short date only where no FORMAT record redefines
        // their number.
        const bool shortDate = (number == 14 || number == 22) && !hasRecord(number);
        // Each format number is compiled once, however many XF records use it. compiledByNumber
        // maps a number to its slot in compiled_ and is searched linearly.
        auto known = std::find_if(compiledByNumber.begin(), compiledByNumber.end(),
                                  [&](const auto& entry) { return entry.first == number; });
        if (known == compiledByNumber.end()) {
            // A FORMAT record wins over the built-in code of the same number; the last
            // record of a number counts.
            auto record = std::find_if(formatCodes_.rbegin(), formatCodes_.rend(),
                                       [&](const auto& entry) { return entry.first == number; });
            NumberFormat format;
            if (record != formatCodes_.rend()) {
                format = NumberFormat::compile(record->second);
            } else if (number == 22) {
                format = NumberFormat::compile(defaults.shortDate + " h:mm");
            } else if (std::string_view code = NumberFormat::builtinCode(number, defaults);
                       !code.empty()) {
                format = NumberFormat::compile(code);
            }
            compiled_.push_back(std::move(format));
            known = compiledByNumber.emplace(compiledByNumber.end(), number, compiled_.size() - 1);
        }
        xfCompiled_.push_back(static_cast<uint32_t>(known->second));
        // For example, an XF on number 14 with no FORMAT record shows ShortDate, one whose
        // compiled format is General shows General, and any other shows Format.
        xfShows_.push_back(shortDate ? (number == 22 ? Shows::ShortDateTime : Shows::ShortDate)
                           : compiled_[known->second].isGeneral() ? Shows::General
                                                                  : Shows::Format);
    }
}

// XF indexes past the records read fall back on General.
const NumberFormat& Workbook::formatOfXf(uint16_t xf) const {
    return xf < xfCompiled_.size() ? compiled_[xfCompiled_[xf]] : general_;
}

bool Workbook::isDateCell(const Cell& cell) const {
    return cell.kind == CellKind::Number && formatOfXf(cell.xf).isDate();
}

void Workbook::appendDisplayText(const Cell& cell, const DisplaySettings& settings,
                                 std::string& out) const {
    const FormatOptions& options = settings.options();
    switch (cell.kind) {
        case CellKind::Text:
            out += text(cell.text);
            return;
        case CellKind::Boolean:
            out += cell.code ? "TRUE" : "FALSE";
            return;
        case CellKind::Error:
            out += errorText(cell.code);
            return;
        case CellKind::Number:
            break;
    }
    // start marks where this number's text begins, so the check below can see whether render wrote
    // anything.
    const size_t start = out.size();
    formatOfCell(cell, settings).render(cell.number, date1904, options, out);
    // A number never shows as nothing: a format that hides it gives way to General.
    if (out.size() == start) appendGeneral(cell.number, options.decimalSeparator, out);
}

std::string Workbook::formattedText(const Cell& cell, const DisplaySettings& settings) const {
    // General cells go straight to appendDisplayText. Others first try renderShort into a fixed
    // buffer, and a null result falls through to the full path.
    if (cell.kind == CellKind::Number && showsOf(cell) != Shows::General) {
        char buf[kShortTextLength];
        if (char* end = formatOfCell(cell, settings)
                            .renderShort(cell.number, date1904, settings.options(), buf)) {
            return std::string(buf, end);
        }
    }
    std::string text;
    appendDisplayText(cell, settings, text);
    return text;
}

const NumberFormat& Workbook::formatOfCell(const Cell& cell,
                                           const DisplaySettings& settings) const {
    // The built-in short dates follow the regional settings, not the workbook.
    switch (showsOf(cell)) {
        case Shows::ShortDate:
            return settings.shortDate(false);
        case Shows::ShortDateTime:
            return settings.shortDate(true);
        default:
            return formatOfXf(cell.xf);
    }
}

// Codes not listed show as "#N/A", the same text as 0x2A.
std::string_view errorText(uint8_t code) {
    switch (code) {
        case 0x00:
            return "#NULL!";
        case 0x07:
            return "#DIV/0!";
        case 0x0F:
            return "#VALUE!";
        case 0x17:
            return "#REF!";
        case 0x1D:
            return "#NAME?";
        case 0x24:
            return "#NUM!";
        case 0x2A:
            return "#N/A";
        case 0x2B:
            return "#GETTING_DATA";
        default:
            return "#N/A";
    }
}

}  // namespace varnello::xls
