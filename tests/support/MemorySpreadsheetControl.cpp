/*
 * Builds small workbooks in memory for tests and serves them through a WorkbookControl whose
 * reader looks paths up in a map instead of the file system. MemoryWorkbook collects entries sheet
 * by sheet. build() turns them into an xls::Workbook: 1-based positions become 0-based cells, and
 * each distinct number format code gets its own format number and XF. MemorySpreadsheetControl
 * keeps the built workbooks by path in a map it shares with its reader lambda. It records each
 * read and refresh before passing it on to the base control.
 */
#include "support/MemorySpreadsheetControl.h"

#include "common/Error.h"

namespace varnello {

MemoryWorkbook& MemoryWorkbook::sheet(std::string name) {
    sheets_.emplace_back(std::move(name), std::vector<Entry>{});
    return *this;
}

MemoryWorkbook& MemoryWorkbook::number(int32_t row, int32_t col, double value,
                                       std::string_view format) {
    // A cell set before any sheet() call goes to a sheet named Sheet1, which is added here.
    if (sheets_.empty()) sheet("Sheet1");
    sheets_.back().second.push_back({row, col, false, value, std::string(format)});
    return *this;
}

MemoryWorkbook& MemoryWorkbook::text(int32_t row, int32_t col, std::string_view utf8) {
    if (sheets_.empty()) sheet("Sheet1");
    // Text entries keep their string in the text field and a number of 0; build() tells the two
    // kinds apart by isText alone.
    sheets_.back().second.push_back({row, col, true, 0, std::string(utf8)});
    return *this;
}

MemoryWorkbook& MemoryWorkbook::dateSystem1904() {
    date1904_ = true;
    return *this;
}

MemoryWorkbook& MemoryWorkbook::largeSheets() {
    largeSheets_ = true;
    return *this;
}

std::shared_ptr<const xls::Workbook> MemoryWorkbook::build() const {
    auto book = std::make_shared<xls::Workbook>();
    book->date1904 = date1904_;
    if (largeSheets_) book->rowLimit = xls::kLargeSheetRowLimit;
    // XF 0 shows General; each format code gets a format number from 164 and an XF.
    book->addXf(0);
    std::vector<std::string> codes;
    // Returns 0 for an empty code, otherwise the code's position in codes plus one, because XF 0
    // was added first. The first new code gets format 164 and XF 1, the second gets 165 and XF 2.
    // A repeated code reuses its earlier XF without adding records.
    const auto xfOf = [&](const std::string& code) -> uint16_t {
        if (code.empty()) return 0;
        for (size_t i = 0; i < codes.size(); ++i) {
            if (codes[i] == code) return static_cast<uint16_t>(i + 1);
        }
        codes.push_back(code);
        const auto number = static_cast<uint16_t>(163 + codes.size());
        book->addFormat(number, code);
        book->addXf(number);
        return static_cast<uint16_t>(codes.size());
    };
    for (const auto& [name, entries] : sheets_) {
        xls::Sheet sheet;
        sheet.name = name;
        std::vector<xls::Cell> cells;
        for (const Entry& entry : entries) {
            // Rows run from 1 to the book's row limit, which largeSheets() raised above. Columns
            // run from 1 to 65536, so the 0-based column, at most 65535, still fits in uint16_t.
            if (entry.row < 1 || entry.col < 1 || entry.row > book->rowLimit || entry.col > 65536) {
                throw Error("A cell of a memory workbook lies outside the sheet");
            }
            xls::Cell cell;
            // Row 1, column 1 becomes cell 0, 0.
            cell.row = static_cast<uint32_t>(entry.row - 1);
            cell.col = static_cast<uint16_t>(entry.col - 1);
            if (entry.isText) {
                cell.kind = xls::CellKind::Text;
                cell.text = book->addText(entry.text);
            } else {
                cell.number = entry.number;
                // For numbers, entry.text carries the format code, so a number added without a
                // format gets XF 0.
                cell.xf = xfOf(entry.text);
            }
            cells.push_back(cell);
        }
        sheet.setCells(std::move(cells));
        book->sheets.push_back(std::move(sheet));
    }
    // Runs once, after every sheet has added its formats through xfOf.
    book->compileFormats();
    return book;
}

MemorySpreadsheetControl::MemorySpreadsheetControl()
    : MemorySpreadsheetControl(std::make_shared<FileMap>()) {}

// The lambda captures the shared_ptr by value, so it reads the same map that addWorkbook fills
// after construction. A path with no entry throws the same message as a file that cannot be
// opened.
MemorySpreadsheetControl::MemorySpreadsheetControl(std::shared_ptr<FileMap> files)
    : WorkbookControl([files](const std::filesystem::path& file) {
          const auto it = files->find(file);
          if (it == files->end()) {
              throw Error(formatMessage("Cannot read workbook %s: the file cannot be opened",
                                        {file.string()}));
          }
          return it->second;
      }),
      files_(std::move(files)) {}

// The workbook is built now, so later changes to book do not reach this entry. Adding the same
// path again replaces the earlier workbook.
void MemorySpreadsheetControl::addWorkbook(const std::filesystem::path& file,
                                           const MemoryWorkbook& book) {
    (*files_)[file] = book.build();
}

void MemorySpreadsheetControl::readWorkbook(const std::filesystem::path& file, int16_t& fileType) {
    // Records fileType as passed in, before the base call gets the reference and may change it.
    readCalls_.push_back({file, fileType});
    WorkbookControl::readWorkbook(file, fileType);
}

void MemorySpreadsheetControl::refreshView() {
    ++refreshCount_;
    WorkbookControl::refreshView();
}

}  // namespace varnello
