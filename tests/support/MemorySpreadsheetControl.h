#pragma once

#include <map>
#include <string_view>
#include <vector>

#include "import/WorkbookControl.h"

namespace varnello {

// A workbook put together in memory, for tests of the dialog and the row import.
class MemoryWorkbook {
  public:
    // Adds a sheet; the cells set after it go to that sheet.
    MemoryWorkbook& sheet(std::string name);
    // Puts a number, optionally shown with a format code ("m/d/yyyy", "0.00"), at a
    // 1-based row and column.
    MemoryWorkbook& number(int32_t row, int32_t col, double value, std::string_view format = {});
    MemoryWorkbook& text(int32_t row, int32_t col, std::string_view utf8);
    // Counts serial days in the 1904 date system.
    MemoryWorkbook& dateSystem1904();
    // Has the sheets of an .xlsx or CSV text (1,048,576 rows) instead of a .xls's.
    MemoryWorkbook& largeSheets();
    std::shared_ptr<const xls::Workbook> build() const;

  private:
    struct Entry {
        int32_t row, col;
        bool isText;
        double number;
        std::string text;  // the text, or the number's format code
    };
    std::vector<std::pair<std::string, std::vector<Entry>>> sheets_;
    bool date1904_ = false;
    bool largeSheets_ = false;
};

// The control with workbooks from memory instead of files. It records what was asked of
// it; a file that was not added fails to load like a missing file.
class MemorySpreadsheetControl : public WorkbookControl {
  public:
    MemorySpreadsheetControl();

    void addWorkbook(const std::filesystem::path& file, const MemoryWorkbook& book);

    struct ReadCall {
        std::filesystem::path file;
        int16_t fileType;
    };
    const std::vector<ReadCall>& readCalls() const { return readCalls_; }
    int refreshCount() const { return refreshCount_; }

    void readWorkbook(const std::filesystem::path& file, int16_t& fileType) override;
    void refreshView() override;

  private:
    using FileMap = std::map<std::filesystem::path, std::shared_ptr<const xls::Workbook>>;
    explicit MemorySpreadsheetControl(std::shared_ptr<FileMap> files);
    std::shared_ptr<FileMap> files_;
    std::vector<ReadCall> readCalls_;
    int refreshCount_ = 0;
};

}  // namespace varnello
