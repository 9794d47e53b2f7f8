/*
 * Turns a worksheet's XML into a flat list of cells. SheetCells pulls runs of whole rows from
 * RowRuns and walks each run's row elements in order. It works out each cell's row and column from
 * the r attributes, or else by counting on from the row and cell before, and reads the value by
 * the cell's t type. Each stored cell is counted against the workbook-wide cellsLeft at once; the
 * sheet's rows, up to its last row with a cell, are counted against rowsLeft when the sheet ends,
 * both through takeSheetCells. Inline and formula texts go into the workbook's text buffer, while
 * shared strings are referred to by index only.
 */
#include "import/xlsx/SheetReader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>

#include "common/Error.h"
#include "common/IsoDateText.h"
#include "import/xlsx/RowRuns.h"
#include "import/xlsx/XmlText.h"

namespace varnello::xlsx {

namespace {

constexpr uint32_t kMaxRows = xls::kLargeSheetRowLimit;
constexpr uint32_t kMaxColumns = xls::kLargeSheetColumnLimit;

// The serial of a date cell's ISO 8601 text ("2024-01-08", "2024-01-08T09:00:00.000Z" or a
// time of day "09:00:00"), in the workbook's date system; nothing for other texts.
std::optional<double> isoSerial(std::string_view text, bool date1904) {
    constexpr double kMillisecondsPerDay = 86400000.0;
    constexpr double k1904Days = 1462;
    text = trimmedXmlSpace(text);
    // A trailing Z is dropped and nothing else is done with it, so the time is taken as written.
    if (text.ends_with('Z')) text.remove_suffix(1);
    std::string iso(text);
    // A time of day has its colon third, as in "09:00:00". It is given the date 1899-12-30 to be
    // parsed, and unlike a full date it is not shifted for the 1904 system below.
    const bool timeOnly = iso.size() >= 5 && iso[2] == ':';
    if (timeOnly) iso = "1899-12-30T" + iso;
    // Fraction digits past the millisecond are cut.
    if (const size_t dot = iso.find('.'); dot != std::string::npos && iso.size() > dot + 4) {
        // For example "2024-01-08T09:00:00.1234567" keeps ".123" and is cut to 23 characters;
        // shorter fractions stay as they are.
        iso.resize(dot + 4);
    }
    const std::optional<IsoDateTimeText> value = parseIsoDateTime(iso);
    if (!value) return std::nullopt;
    const double days = static_cast<double>(value->milliseconds) / kMillisecondsPerDay;
    // The milliseconds become days. In the 1904 date system, dates take 1462 days less; times of
    // day keep their fraction of a day.
    return date1904 && !timeOnly ? days - k1904Days : days;
}

// Matches an error cell's text exactly, case included; any text that no name matches gets the same
// code as #N/A.
uint8_t errorCode(std::string_view text) {
    static constexpr std::pair<std::string_view, uint8_t> kCodes[] = {
        {"#NULL!", 0x00}, {"#DIV/0!", 0x07}, {"#VALUE!", 0x0F},       {"#REF!", 0x17},
        {"#NAME?", 0x1D}, {"#NUM!", 0x24},   {"#GETTING_DATA", 0x2B},
    };
    for (const auto& [name, code] : kCodes) {
        if (text == name) return code;
    }
    return 0x2A;  // #N/A, and what no error name matches
}

class SheetCells {
  public:
    SheetCells(ZipArchive::Part& part, const SheetContext& context)
        : part_(part), context_(context) {}

    // Reserves room for part of the sheet, then reads runs until RowRuns gives null. For example,
    // a declared 120,000,000 bytes gives 10,000,000, which the 1 << 22 cap cuts to 4,194,304,
    // unless fewer cells are left in the workbook.
    std::vector<xls::Cell> run() {
        // Room for the cells the part could hold, at a dozen bytes each at the least, without
        // trusting the declared size far: the pages are only touched as cells are stored.
        const uint64_t room =
            std::min<uint64_t>({part_.declaredSize() / 12, context_.cellsLeft, uint64_t{1} << 22});
        cells_.reserve(static_cast<size_t>(room));
        RowRuns runs(part_, context_);
        // Each run is given back once its rows are read, so that RowRuns can reuse its memory for
        // a later run.
        while (std::unique_ptr<RowRun> run = runs.next()) {
            // Only element children named row at the top of the run's fragment count; any other
            // node between rows is passed over.
            for (pugi::xml_node row = run->doc.first_child(); row; row = row.next_sibling()) {
                if (row.type() == pugi::node_element && isNamed(row.name(), "row")) readRow(row);
            }
            runs.recycle(std::move(run));
        }
        // The row index that the sheet will build has a place for every row to the last.
        takeSheetCells(context_, 0, cells_.empty() ? 0 : uint64_t{maxRow_} + 1);
        return std::move(cells_);
    }

  private:
    std::string damaged(std::string_view what) const { return sheetDamaged(context_, what); }

    void readRow(pugi::xml_node row) {
        uint32_t rowIndex = nextRow_;
        if (pugi::xml_attribute r = attributeNamed(row, "r")) {
            // An r of "5" gives row index 4. Without r the row follows the previous row, starting
            // at 0; only then is the bound checked here, since parseIndex bounds r.
            rowIndex = parseIndex(r.value(), kMaxRows, "row number") - 1;
        } else if (rowIndex >= kMaxRows) {
            throw Error(damaged("a row lies beyond row 1048576"));
        }
        // This is set even when r goes back to an earlier row, so a row without r always follows
        // the last row read.
        nextRow_ = rowIndex + 1;
        uint32_t nextCol = 0;
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || !isNamed(c.name(), "c")) continue;
            xls::Cell cell;
            cell.row = rowIndex;
            // Without an r, a cell takes the column after the previous cell of this row, starting
            // at 0 in each row.
            uint32_t col = nextCol;
            std::string_view type = "n";
            for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
                const char* name = a.name();
                if (isNamed(name, "r")) {
                    const char* ref = a.value();
                    // A cell's r sets both its row and column and so can differ from its row
                    // element's index; store() takes the largest row of the stored cells.
                    if (!readPlainReference(ref, cell.row, col)) readReference(ref, cell.row, col);
                } else if (isNamed(name, "s")) {
                    const uint32_t xf = parseNumber<uint32_t>(a.value(), "style");
                    // A style index past 0xFFFF is clamped to 0xFFFF.
                    cell.xf = static_cast<uint16_t>(std::min<uint32_t>(xf, 0xFFFF));
                } else if (isNamed(name, "t")) {
                    type = a.value();
                }
            }
            // This is checked after the attributes, because a counted column can pass the last
            // one, as with a cell without r after one in the last column.
            if (col >= kMaxColumns) throw Error(damaged("a cell lies beyond column XFD"));
            cell.col = static_cast<uint16_t>(col);
            // The column moves on even for a cell with no value, so the next cell without r lands
            // after it.
            nextCol = col + 1;
            if (readValue(c, type, cell)) store(cell);
        }
    }

    void store(const xls::Cell& cell) {
        // With none left, takeSheetCells fails, since one cell is more than zero; the sheet stops
        // at the first cell past the workbook's limit.
        if (context_.cellsLeft == 0) takeSheetCells(context_, 1, 0);
        --context_.cellsLeft;
        maxRow_ = std::max(maxRow_, cell.row);
        cells_.push_back(cell);
    }

    // The value of a cell by its type; false when it holds none (a formatted empty cell, or a
    // formula without a cached result).
    bool readValue(pugi::xml_node c, std::string_view type, xls::Cell& cell) {
        // When v or is appears twice, the last one is taken.
        pugi::xml_node v, inlineText;
        for (pugi::xml_node child = c.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element) continue;
            const char* name = child.name();
            if (isNamed(name, "v")) {
                v = child;
            } else if (isNamed(name, "is")) {
                inlineText = child;
            }
        }
        // Appends the inline text straight into the workbook's text buffer; endText ends it, and
        // its result becomes the cell's text. An inlineStr cell with only a v falls through to the
        // text case below.
        if (type == "inlineStr" && inlineText) {
            std::string& texts = context_.book.textBuffer();
            appendStringItem(inlineText, texts, context_.limits.maxTextUnits, context_.partName);
            checkTextTotal(context_.book, context_.limits);
            cell.kind = xls::CellKind::Text;
            cell.text = context_.book.endText();
            return true;
        }
        if (!v) return false;
        const std::string_view value = v.child_value();
        // A missing t defaults to "n", and t="" reads the same way; a v of only XML spaces means
        // the cell holds no value.
        if (type == "n" || type.empty()) {
            if (trimmedXmlSpace(value).empty()) return false;
            cell.number = parseNumber<double>(value, "number");
        } else if (type == "s") {
            const uint32_t index = parseNumber<uint32_t>(value, "shared string number");
            if (index >= context_.sharedCount) {
                throw Error(
                    "the workbook is damaged (a cell names a shared string that does not exist)");
            }
            cell.kind = xls::CellKind::Text;
            // Shared string i is the workbook text sharedBase + i: with a base of 3, index 2 names
            // text 5.
            cell.text = context_.sharedBase + index;
        } else if (const std::optional<double> serial =
                       type == "d" ? isoSerial(value, context_.book.date1904) : std::nullopt) {
            cell.number = *serial;
        } else if (type == "str" || type == "inlineStr" || type == "d") {
            // A formula's text result, or a date that is not ISO 8601: kept as the text.
            checkTextLength(value, context_.limits.maxTextUnits, context_.partName);
            cell.kind = xls::CellKind::Text;
            cell.text = context_.book.addText(value);
            checkTextTotal(context_.book, context_.limits);
        } else if (type == "b") {
            const std::string_view flag = trimmedXmlSpace(value);
            cell.kind = xls::CellKind::Boolean;
            // "true" gives 1 and "false" gives 0; any other text must be a number, and "1" or
            // "0.5" give 1, "0" gives 0, while "yes" fails.
            cell.code = flag == "true" || (flag != "false" && parseNumber<double>(flag,
                                                                                  "truth "
                                                                                  "value") != 0)
                            ? 1
                            : 0;
            // The number mirrors the code, so the cell is 0 or 1 whether it is read as a truth
            // value or a number.
            cell.number = cell.code;
        } else if (type == "e") {
            cell.kind = xls::CellKind::Error;
            cell.code = errorCode(trimmedXmlSpace(value));
        } else {
            throw Error(damaged(formatMessage("a cell has the unknown type \"%s\"", {type})));
        }
        return true;
    }

    template <typename Number>
    Number parseNumber(std::string_view text, const char* what) const {
        text = trimmedXmlSpace(text);
        // Only one leading '+' is dropped, so "++1" still fails.
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        Number value{};
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole trimmed text must be read: "12px" fails, and the message quotes at most its
        // first 40 characters.
        if (error != std::errc() || end != text.data() + text.size()) {
            throw Error(
                damaged(formatMessage("a %s \"%s\" cannot be read", {what, text.substr(0, 40)})));
        }
        return value;
    }

    // A 1-based row or column number from 1 to `most`.
    uint32_t parseIndex(std::string_view text, uint32_t most, const char* what) const {
        // The number is read as 64-bit, so "4294967297" fails on the range instead of wrapping;
        // "0" and "-1" fail too.
        const auto value = parseNumber<uint64_t>(text, what);
        if (value < 1 || value > most) {
            throw Error(
                damaged(formatMessage("a %s \"%s\" lies beyond the sheet's %s",
                                      {what, trimmedXmlSpace(text), std::to_string(most)})));
        }
        return static_cast<uint32_t>(value);
    }

    // A cell reference of one to three capital letters and digits only, such as every writer
    // writes, into a 0-based row and column; false for anything else, which readReference
    // reads or refuses.
    static bool readPlainReference(const char* ref, uint32_t& row, uint32_t& col) {
        const char* p = ref;
        uint32_t column = 0;
        // "AB12" reads A as 1 and then B as 1 * 26 + 2 = 28; the digits give 12, and the result is
        // row 11, column 27. Letters stop at three and digits at seven.
        while (*p >= 'A' && *p <= 'Z' && p - ref < 3) {
            column = column * 26 + static_cast<uint32_t>(*p - 'A' + 1);
            ++p;
        }
        if (p == ref) return false;
        const char* digits = p;
        uint32_t number = 0;
        while (*p >= '0' && *p <= '9' && p - digits < 7) {
            number = number * 10 + static_cast<uint32_t>(*p - '0');
            ++p;
        }
        // A fourth letter, an eighth digit, lower case or a '$' leaves p before the end or without
        // digits, and the slower readReference takes over.
        if (*p != '\0' || p == digits || number < 1 || number > kMaxRows || column > kMaxColumns) {
            return false;
        }
        row = number - 1;
        col = column - 1;
        return true;
    }

    // A cell reference such as "AB12" into a 0-based row and column.
    void readReference(std::string_view ref, uint32_t& row, uint32_t& col) const {
        size_t letters = 0;
        uint32_t column = 0;
        // Up to four letters are read, so that a fourth can be seen and refused; lower case is
        // taken as upper case.
        while (letters < ref.size() && letters < 4) {
            char c = ref[letters];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c < 'A' || c > 'Z') break;
            column = column * 26 + static_cast<uint32_t>(c - 'A' + 1);
            ++letters;
        }
        // "ABCD1", "A1B" with nothing read as letters past three, "A" without a row and "$A$1"
        // without a leading letter all fail here.
        if (letters == 0 || letters > 3 || letters == ref.size()) {
            throw Error(damaged(
                formatMessage("a cell reference \"%s\" cannot be read", {ref.substr(0, 20)})));
        }
        if (column > kMaxColumns) {
            throw Error(damaged(formatMessage("a cell reference \"%s\" lies beyond column XFD",
                                              {ref.substr(0, 20)})));
        }
        // The rest must be a row number as parseNumber reads it, so XML spaces around it and a
        // leading '+' are accepted.
        row = parseIndex(ref.substr(letters), kMaxRows, "row number") - 1;
        col = column - 1;
    }

    ZipArchive::Part& part_;
    const SheetContext& context_;
    std::vector<xls::Cell> cells_;
    uint32_t nextRow_ = 0;
    uint32_t maxRow_ = 0;
};

}  // namespace

// Both limits are checked before anything is subtracted, so the counters are left as they were
// when it fails.
void takeSheetCells(const SheetContext& context, uint64_t cells, uint64_t rows) {
    if (cells > context.cellsLeft) {
        throw Error(formatMessage("the workbook holds more than %s cells",
                                  {std::to_string(context.limits.maxCells)}));
    }
    if (rows > context.rowsLeft) {
        throw Error(formatMessage(
            "the workbook holds more than %s rows (each sheet counted to its last row with a cell)",
            {std::to_string(context.limits.maxRows)}));
    }
    context.cellsLeft -= cells;
    context.rowsLeft -= rows;
}

// This is checked after each text is added, so the buffer can pass the limit by one text before
// the failure.
void checkTextTotal(xls::Workbook& book, const XlsxLimits& limits) {
    if (book.textBuffer().size() > limits.maxTextBytes) {
        throw Error("the workbook holds more than " + megabytes(limits.maxTextBytes) + " of text");
    }
}

std::vector<xls::Cell> readSheetCells(ZipArchive::Part& part, const SheetContext& context) {
    return SheetCells(part, context).run();
}

}  // namespace varnello::xlsx
