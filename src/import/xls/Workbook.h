#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "import/xls/NumberFormat.h"
#include "import/xls/SheetLimits.h"

namespace varnello::xls {

enum class CellKind : uint8_t { Number, Text, Boolean, Error };

// One cell that holds something; empty and blank cells are not stored. Formula cells hold
// their cached result. Rows and columns are 0-based here.
struct Cell {
    double number = 0;  // Number: the value; Boolean: 1 or 0
    uint32_t text = 0;  // Text: index into the workbook's texts
    uint32_t row = 0;
    uint16_t col = 0;
    uint16_t xf = 0;  // the cell's format record
    CellKind kind = CellKind::Number;
    uint8_t code = 0;  // Boolean: 1 or 0; Error: the error code
};

// A worksheet: its cells ordered by row, then column, with an index of where each row starts.
class Sheet {
  public:
    std::string name;        // UTF-8
    uint8_t visibility = 0;  // 0 visible, 1 hidden, 2 very hidden

    const std::vector<Cell>& cells() const { return cells_; }
    // The cell at a 0-based row and column, or nullptr when it is empty.
    const Cell* find(uint32_t row, uint32_t col) const;
    // The cells of a 0-based row, ordered by column.
    const Cell* rowBegin(uint32_t row) const;
    const Cell* rowEnd(uint32_t row) const;

    // Extents of the stored cells: one past the last row and column (0 when none).
    uint32_t rowCount() const { return rowCount_; }
    uint32_t colCount() const { return colCount_; }

    // Takes the cells as read (in any order; of several cells at one place the last counts)
    // and builds the row index.
    void setCells(std::vector<Cell> cells);

  private:
    // Builds the row index of cells ordered by row, then column, each place once; false,
    // with the index unfinished, when they are not.
    bool indexOrdered(const std::vector<Cell>& cells);

    std::vector<Cell> cells_;
    std::vector<uint32_t> rowStart_;  // rowCount_ + 1 entries
    uint32_t rowCount_ = 0;
    uint32_t colCount_ = 0;
};

// Regional settings together with the formats that follow them, compiled once: the built-in
// short date (14) and short date with time (22). Showing cells then compiles no format.
class DisplaySettings {
  public:
    explicit DisplaySettings(FormatOptions options = {});
    const FormatOptions& options() const { return options_; }
    // Built-in format 14, or with withTime 22 (the short date and h:mm).
    const NumberFormat& shortDate(bool withTime) const {
        return withTime ? shortDateTime_ : shortDate_;
    }

  private:
    FormatOptions options_;
    NumberFormat shortDate_;
    NumberFormat shortDateTime_;
};

// A workbook as read: its worksheets (chart, macro and module sheets are left out), texts
// as UTF-8, and what is needed to show numbers as the workbook formats them.
class Workbook {
  public:
    int biffVersion = 8;    // 5 for BIFF5 and BIFF7 (Excel 5.0 and 95), 8 for BIFF8
    int codePage = 1252;    // of the byte texts of BIFF5 and BIFF7 workbooks
    bool date1904 = false;  // serial 0 is 1 January 1904 instead of the 1900 system
    // The most rows a sheet of the workbook's kind holds: 65,536 in a .xls, 1,048,576 in an
    // .xlsx or CSV text.
    int32_t rowLimit = kBiffRowLimit;
    std::vector<Sheet> sheets;

    std::string_view text(uint32_t index) const;
    uint32_t addText(std::string_view utf8);
    // Starts a text that the caller appends to through textBuffer(); ends with endText().
    std::string& textBuffer() { return texts_; }
    uint32_t endText();
    uint32_t textCount() const { return static_cast<uint32_t>(textEnds_.size()); }

    // Number formats: FORMAT records by format number, XF records by their format number.
    void addFormat(uint16_t number, std::string code);
    void addXf(uint16_t formatNumber);
    // Compiles the formats that the XF records use; called once all are read.
    void compileFormats();
    const NumberFormat& formatOfXf(uint16_t xf) const;

    // Whether the cell's format shows dates or times.
    bool isDateCell(const Cell& cell) const;
    // Appends the cell's displayed text: numbers as the format shows them (General where
    // the format is not handled or shows nothing), texts as they are, TRUE or FALSE, and
    // the error's name.
    void appendDisplayText(const Cell& cell, const DisplaySettings& settings,
                           std::string& out) const;
    // The cell's displayed text as appendDisplayText gives it. Most numbers are written
    // straight into the string's own storage: a copy from another buffer would first wait for
    // the many small stores that wrote the digits.
    std::string displayText(const Cell& cell, const DisplaySettings& settings) const {
        std::string text(kInPlaceTextLength, '\0');
        if (char* end = writeInPlace(cell, settings, text.data())) {
            text.resize(static_cast<size_t>(end - text.data()));
        } else {
            text = formattedText(cell, settings);
        }
        return text;
    }

  private:
    // How an XF record shows numbers: the built-in short dates that no FORMAT record replaces
    // follow the settings, and General is told apart so that its cells skip the format.
    enum class Shows : uint8_t { Format, General, ShortDate, ShortDateTime };

    // The format that shows a number cell: the built-in short dates follow the settings.
    const NumberFormat& formatOfCell(const Cell& cell, const DisplaySettings& settings) const;
    // A number's text written at out, kInPlaceTextLength bytes at most, where General or a
    // short date shows it; nullptr otherwise.
    char* writeInPlace(const Cell& cell, const DisplaySettings& settings, char* out) const {
        if (cell.kind != CellKind::Number) return nullptr;
        if (showsOf(cell) == Shows::General) {
            return writeGeneralFixed(cell.number, settings.options().decimalSeparator, out);
        }
        return formatOfCell(cell, settings)
            .renderInPlace(cell.number, date1904, settings.options(), out);
    }
    // displayText of what is not written in place.
    std::string formattedText(const Cell& cell, const DisplaySettings& settings) const;
    Shows showsOf(const Cell& cell) const {
        return cell.xf < xfShows_.size() ? xfShows_[cell.xf] : Shows::General;
    }

    std::string texts_;
    std::vector<size_t> textEnds_;
    std::vector<std::pair<uint16_t, std::string>> formatCodes_;
    std::vector<uint16_t> xfFormats_;
    std::vector<NumberFormat> compiled_;  // one per format number in use
    std::vector<uint32_t> xfCompiled_;    // XF record -> compiled_
    std::vector<Shows> xfShows_;
    NumberFormat general_;
};

// The name of a cell error code ("#DIV/0!").
std::string_view errorText(uint8_t code);

}  // namespace varnello::xls
