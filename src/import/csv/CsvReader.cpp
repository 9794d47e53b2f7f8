#include "import/csv/CsvReader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/Error.h"
#include "common/WholeFile.h"
#include "import/WorkbookFileBytes.h"
#include "import/csv/CsvValues.h"

namespace varnello::csv {

namespace {

// The limits of a worksheet.
constexpr uint32_t kMaxRows = xls::kLargeSheetRowLimit;
constexpr uint32_t kMaxColumns = xls::kLargeSheetColumnLimit;
constexpr size_t kMaxCellCharacters = 32'767;

// The number of code points of UTF-8 text.
size_t characterCount(std::string_view utf8) {
    return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The 1-based line of a place in the text.
size_t lineAt(std::string_view text, size_t pos) {
    size_t line = 1;
    for (size_t i = 0; i < pos; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= pos || text[i + 1] != '\n'))) ++line;
    }
    return line;
}

// Splits the text into records and fields (RFC 4180, with CR, LF or CRLF line ends and
// lenient quotes: a quote inside an unquoted field, or text after a closing quote, is kept as
// it stands) and stores the fields' values as cells.
class Parser {
  public:
    Parser(std::string_view text, const CsvDialect& dialect, const CsvOptions& options,
           xls::Workbook& book)
        : text_(text),
          delimiter_(dialect.delimiter),
          values_(dialect.decimalSeparator, options.regional, options.dateSeparators),
          book_(book) {
        for (char c : {delimiter_, '\n', '\r', '"'})
            stops_[static_cast<unsigned char>(c)] = true;
    }

    std::vector<xls::Cell> run() {
        // A field holds some 8 bytes in typical gain logs.
        cells_.reserve(text_.size() / 8 + 16);
        const size_t size = text_.size();
        size_t pos = 0;
        uint32_t row = 0, col = 0;
        while (pos < size) {
            if (row >= kMaxRows) {
                throw Error("the text has more than 1,048,576 rows, more than a worksheet holds");
            }
            std::string_view field;
            if (text_[pos] == '"') {
                pos = quotedField(pos);
                field = scratch_;
            } else {
                const size_t start = pos;
                pos = unquotedEnd(pos);
                field = text_.substr(start, pos - start);
            }
            store(field, row, col);
            if (pos >= size) break;
            const char stop = text_[pos++];
            if (stop == delimiter_) {
                if (++col >= kMaxColumns) {
                    throw Error(formatMessage(
                        "line %s has more than 16,384 fields, more than a worksheet holds",
                        {std::to_string(lineAt(text_, pos))}));
                }
                continue;
            }
            if (stop == '\r' && pos < size && text_[pos] == '\n') ++pos;
            ++row;
            col = 0;
        }
        return std::move(cells_);
    }

  private:
    // The end of an unquoted field; quotes inside it count as text.
    size_t unquotedEnd(size_t pos) const {
        const size_t size = text_.size();
        while (true) {
            while (pos < size && !stops_[static_cast<unsigned char>(text_[pos])])
                ++pos;
            if (pos < size && text_[pos] == '"') {
                ++pos;
                continue;
            }
            return pos;
        }
    }

    // Reads a quoted field starting at `start` into scratch_; returns where it ends.
    size_t quotedField(size_t start) {
        scratch_.clear();
        size_t pos = start + 1;
        while (true) {
            const size_t quote = text_.find('"', pos);
            if (quote == std::string_view::npos) {
                throw Error(formatMessage("the quoted field that starts on line %s is not closed",
                                          {std::to_string(lineAt(text_, start))}));
            }
            scratch_.append(text_, pos, quote - pos);
            pos = quote + 1;
            if (pos < text_.size() && text_[pos] == '"') {
                scratch_ += '"';
                ++pos;
                continue;
            }
            break;
        }
        // Text between the closing quote and the delimiter joins the field.
        const size_t end = unquotedEnd(pos);
        scratch_.append(text_, pos, end - pos);
        return end;
    }

    void store(std::string_view field, uint32_t row, uint32_t col) {
        if (field.empty()) return;
        xls::Cell cell;
        cell.row = row;
        cell.col = static_cast<uint16_t>(col);
        if (const auto value = values_.read(field)) {
            cell.number = value->number;
            cell.xf = static_cast<uint16_t>(value->format);
        } else {
            if (field.size() > kMaxCellCharacters && characterCount(field) > kMaxCellCharacters) {
                throw Error(formatMessage(
                    "a field on line %s has more than 32,767 characters, more than a cell holds",
                    {std::to_string(
                        lineAt(text_, static_cast<size_t>(field.data() - text_.data())))}));
            }
            cell.kind = xls::CellKind::Text;
            cell.text = book_.addText(field);
        }
        cells_.push_back(cell);
    }

    std::string_view text_;
    char delimiter_;
    ValueReader values_;
    xls::Workbook& book_;
    std::array<bool, 256> stops_{};
    std::string scratch_;
    std::vector<xls::Cell> cells_;
};

}  // namespace

xls::Workbook readCsvBytes(std::span<const uint8_t> bytes, const CsvOptions& options,
                           std::string sheetName) {
    const std::string text = decodeCsvText(bytes);
    const CsvDialect dialect = detectDialect(text);
    xls::Workbook book;
    book.rowLimit = xls::kLargeSheetRowLimit;
    // XF records in the order of ValueFormat: General, the short date (14), the short date
    // with time (22), h:mm:ss (21) and h:mm (20).
    for (uint16_t format : {0, 14, 22, 21, 20})
        book.addXf(format);
    xls::Sheet sheet;
    sheet.name = std::move(sheetName);
    sheet.setCells(Parser(text, dialect, options, book).run());
    book.sheets.push_back(std::move(sheet));
    book.compileFormats();
    return book;
}

xls::Workbook readCsvFile(const std::filesystem::path& file, const CsvOptions& options) {
    return readWorkbookFileWith(file, [&](std::span<const uint8_t> bytes) {
        return readCsvBytes(bytes, options, file.stem().string());
    });
}

}  // namespace varnello::csv
