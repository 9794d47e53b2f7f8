#include "import/xlsx/SheetReader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "common/Error.h"
#include "import/xlsx/PartPrefetch.h"
#include "import/xlsx/XmlText.h"

namespace varnello::xlsx {

namespace {

constexpr size_t kReadSize = size_t{1} << 17;
constexpr uint32_t kMaxRows = 1048576;
constexpr uint32_t kMaxColumns = 16384;
constexpr unsigned kRunFlags = pugi::parse_escapes | pugi::parse_cdata |
                               pugi::parse_ws_pcdata_single | pugi::parse_eol |
                               pugi::parse_fragment;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// What a piece of markup is, for cutting the sheet's XML between rows.
enum class Markup { Incomplete, Other, StartSheetData, EndRow, EndSheetData };

// Examines the markup that starts at p ('<'); `after` is where the scan goes on. Comments,
// CDATA sections and processing instructions are passed over whole, so that what they hold is
// never taken for a tag.
Markup examine(const char* p, const char* end, const char*& after) {
    const std::string_view rest(p, static_cast<size_t>(end - p));
    const auto skipTo = [&](size_t from, std::string_view terminator) {
        const size_t at = rest.find(terminator, from);
        if (at == std::string_view::npos) return Markup::Incomplete;
        after = p + at + terminator.size();
        return Markup::Other;
    };
    if (rest.size() < 2) return Markup::Incomplete;
    if (rest[1] == '!') {
        if (rest.size() < 9) return Markup::Incomplete;
        if (rest.starts_with("<!--")) return skipTo(4, "-->");
        if (rest.starts_with("<![CDATA[")) return skipTo(9, "]]>");
        return skipTo(2, ">");
    }
    if (rest[1] == '?') return skipTo(2, "?>");
    const bool endTag = rest[1] == '/';
    const char* name = p + (endTag ? 2 : 1);
    const char* q = name;
    while (q < end && !isSpace(*q) && *q != '>' && *q != '/')
        ++q;
    if (q == end) return Markup::Incomplete;
    std::string_view full(name, static_cast<size_t>(q - name));
    if (const size_t colon = full.find(':'); colon != std::string_view::npos) {
        full.remove_prefix(colon + 1);
    }
    const bool wanted = endTag ? (full == "row" || full == "sheetData") : full == "sheetData";
    if (!wanted) {
        after = q;
        return Markup::Other;
    }
    const void* gt = std::memchr(q, '>', static_cast<size_t>(end - q));
    if (!gt) return Markup::Incomplete;
    after = static_cast<const char*>(gt) + 1;
    if (!endTag) return Markup::StartSheetData;
    return full == "row" ? Markup::EndRow : Markup::EndSheetData;
}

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
        : part_(part), context_(context), unpacked_(part, kReadSize) {}

    std::vector<xls::Cell> run() {
        // Room for the cells the part could hold, at a dozen bytes each at the least, without
        // trusting the declared size far: the pages are only touched as cells are stored.
        const uint64_t room =
            std::min<uint64_t>({part_.declaredSize() / 12, context_.cellsLeft, uint64_t{1} << 22});
        cells_.reserve(static_cast<size_t>(room));
        bool inRows = false;
        size_t lastCut = 0;
        while (true) {
            char* base = buf_.data();
            while (scan_ < end_) {
                const void* lt = std::memchr(base + scan_, '<', end_ - scan_);
                if (!lt) {
                    scan_ = end_;
                    break;
                }
                const char* at = static_cast<const char*>(lt);
                const char* after = nullptr;
                const Markup markup = examine(at, base + end_, after);
                if (markup == Markup::Incomplete) {
                    scan_ = static_cast<size_t>(at - base);
                    break;
                }
                scan_ = static_cast<size_t>(after - base);
                if (!inRows) {
                    if (markup != Markup::StartSheetData) continue;
                    if (after[-2] == '/') return std::move(cells_);  // <sheetData/>
                    inRows = true;
                    begin_ = lastCut = scan_;
                } else if (markup == Markup::EndRow) {
                    lastCut = scan_;
                } else if (markup == Markup::EndSheetData) {
                    parseRun(static_cast<size_t>(at - base));
                    return std::move(cells_);
                }
            }
            if (!inRows) {
                begin_ = scan_;  // the head before the cells is not kept
            } else if (lastCut > begin_) {
                parseRun(lastCut);
            }
            if (eof_) {
                throw Error(damaged(inRows ? "its XML ends early" : "it holds no cell data"));
            }
            if (end_ - begin_ > context_.limits.maxRowBytes) {
                throw Error(damaged("a row's XML is larger than the limit"));
            }
            fill();
            lastCut = begin_;
        }
    }

  private:
    std::string damaged(std::string_view what) const {
        return formatMessage("the workbook is damaged (sheet \"%s\", %s: %s)",
                             {context_.sheetName, context_.partName, what});
    }

    // Reads more of the part behind what is not parsed yet.
    void fill() {
        if (begin_ > 0) {
            std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
            offset_ += begin_;
            scan_ -= begin_;
            end_ -= begin_;
            begin_ = 0;
        }
        if (buf_.size() - end_ < kReadSize) buf_.resize(end_ + kReadSize);
        const size_t got = unpacked_.read(buf_.data() + end_, buf_.size() - end_);
        end_ += got;
        eof_ = got == 0;
    }

    // Parses the rows from begin_ to `cut` and stores their cells.
    void parseRun(size_t cut) {
        const pugi::xml_parse_result result = doc_.load_buffer_inplace(
            buf_.data() + begin_, cut - begin_, kRunFlags, pugi::encoding_utf8);
        if (!result) {
            throw Error(damaged(formatMessage(
                "broken XML at byte %s: %s",
                {std::to_string(offset_ + begin_ + static_cast<size_t>(result.offset)),
                 result.description()})));
        }
        for (pugi::xml_node row = doc_.first_child(); row; row = row.next_sibling()) {
            if (row.type() == pugi::node_element && isNamed(row.name(), "row")) readRow(row);
        }
        begin_ = cut;
    }

    void readRow(pugi::xml_node row) {
        uint32_t rowIndex = nextRow_;
        if (pugi::xml_attribute r = attributeNamed(row, "r")) {
            rowIndex = parseIndex(r.value(), kMaxRows, "row number") - 1;
        } else if (rowIndex >= kMaxRows) {
            throw Error(damaged("a row lies beyond row 1048576"));
        }
        nextRow_ = rowIndex + 1;
        uint32_t nextCol = 0;
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || !isNamed(c.name(), "c")) continue;
            xls::Cell cell;
            cell.row = rowIndex;
            uint32_t col = nextCol;
            std::string_view type = "n";
            for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
                const char* name = a.name();
                if (isNamed(name, "r")) {
                    readReference(a.value(), cell.row, col);
                } else if (isNamed(name, "s")) {
                    const uint32_t xf = parseNumber<uint32_t>(a.value(), "style");
                    cell.xf = static_cast<uint16_t>(std::min<uint32_t>(xf, 0xFFFF));
                } else if (isNamed(name, "t")) {
                    type = a.value();
                }
            }
            if (col >= kMaxColumns) throw Error(damaged("a cell lies beyond column XFD"));
            cell.col = static_cast<uint16_t>(col);
            nextCol = col + 1;
            if (readValue(c, type, cell)) store(cell);
        }
    }

    void store(const xls::Cell& cell) {
        if (context_.cellsLeft == 0) {
            throw Error(formatMessage("the workbook holds more than %s cells",
                                      {std::to_string(context_.limits.maxCells)}));
        }
        --context_.cellsLeft;
        cells_.push_back(cell);
    }

    // The value of a cell by its type; false when it holds none (a formatted empty cell, or a
    // formula without a cached result).
    bool readValue(pugi::xml_node c, std::string_view type, xls::Cell& cell) {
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
        if (type == "inlineStr" && inlineText) {
            std::string& texts = context_.book.textBuffer();
            appendStringItem(inlineText, texts, context_.limits.maxTextUnits, context_.partName);
            cell.kind = xls::CellKind::Text;
            cell.text = context_.book.endText();
            return true;
        }
        if (!v) return false;
        const std::string_view value = v.child_value();
        if (type == "n" || type.empty()) {
            if (trimmed(value).empty()) return false;
            cell.number = parseNumber<double>(value, "number");
        } else if (type == "s") {
            const uint32_t index = parseNumber<uint32_t>(value, "shared string number");
            if (index >= context_.sharedCount) {
                throw Error(
                    "the workbook is damaged (a cell names a shared string that does not exist)");
            }
            cell.kind = xls::CellKind::Text;
            cell.text = context_.sharedBase + index;
        } else if (type == "str" || type == "inlineStr" || type == "d") {
            // A formula's text result, or a date written as ISO text: kept as the text.
            checkTextLength(value, context_.limits.maxTextUnits, context_.partName);
            cell.kind = xls::CellKind::Text;
            cell.text = context_.book.addText(value);
        } else if (type == "b") {
            const std::string_view flag = trimmed(value);
            cell.kind = xls::CellKind::Boolean;
            cell.code = flag == "true" || (flag != "false" && parseNumber<double>(flag,
                                                                                  "truth "
                                                                                  "value") != 0)
                            ? 1
                            : 0;
            cell.number = cell.code;
        } else if (type == "e") {
            cell.kind = xls::CellKind::Error;
            cell.code = errorCode(trimmed(value));
        } else {
            throw Error(damaged(formatMessage("a cell has the unknown type \"%s\"", {type})));
        }
        return true;
    }

    template <typename Number>
    Number parseNumber(std::string_view text, const char* what) const {
        text = trimmed(text);
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        Number value{};
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size()) {
            throw Error(
                damaged(formatMessage("a %s \"%s\" cannot be read", {what, text.substr(0, 40)})));
        }
        return value;
    }

    // A 1-based row or column number from 1 to `most`.
    uint32_t parseIndex(std::string_view text, uint32_t most, const char* what) const {
        const auto value = parseNumber<uint64_t>(text, what);
        if (value < 1 || value > most) {
            throw Error(damaged(formatMessage("a %s \"%s\" lies beyond the sheet's %s",
                                              {what, trimmed(text), std::to_string(most)})));
        }
        return static_cast<uint32_t>(value);
    }

    // A cell reference such as "AB12" into a 0-based row and column.
    void readReference(std::string_view ref, uint32_t& row, uint32_t& col) const {
        size_t letters = 0;
        uint32_t column = 0;
        while (letters < ref.size() && letters < 4) {
            char c = ref[letters];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c < 'A' || c > 'Z') break;
            column = column * 26 + static_cast<uint32_t>(c - 'A' + 1);
            ++letters;
        }
        if (letters == 0 || letters > 3 || letters == ref.size()) {
            throw Error(damaged(
                formatMessage("a cell reference \"%s\" cannot be read", {ref.substr(0, 20)})));
        }
        if (column > kMaxColumns) {
            throw Error(damaged(formatMessage("a cell reference \"%s\" lies beyond column XFD",
                                              {ref.substr(0, 20)})));
        }
        row = parseIndex(ref.substr(letters), kMaxRows, "row number") - 1;
        col = column - 1;
    }

    ZipArchive::Part& part_;
    const SheetContext& context_;
    PartPrefetch unpacked_;
    std::vector<xls::Cell> cells_;
    std::vector<char> buf_;
    size_t begin_ = 0;   // the first byte not parsed yet
    size_t scan_ = 0;    // the first byte not scanned yet
    size_t end_ = 0;     // the end of what is read
    size_t offset_ = 0;  // the part's offset of buf_[0]
    bool eof_ = false;
    uint32_t nextRow_ = 0;
    pugi::xml_document doc_;
};

}  // namespace

std::vector<xls::Cell> readSheetCells(ZipArchive::Part& part, const SheetContext& context) {
    return SheetCells(part, context).run();
}

}  // namespace varnello::xlsx
