#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace varnello {

// What the sheet-import dialog leaves for the row import: the workbook, the sheet and the
// rows the operator chose. It lives for the whole run, is never saved, and keeps its values
// from one import to the next.
struct ImportSelection {
    std::string workbookName;  // file name without folder
    // The full path of the workbook the dialog shows, which the row import loads. The
    // DataImportPath setting names another folder when a later Open failed to load its file.
    std::filesystem::path workbookPath;
    int32_t fromRow = 0;
    int32_t toRow = 0;
    int32_t sheetIndex = 0;  // 1-based
    // The row limit per sheet, one entry per sheet of the workbook (at least ten).
    std::vector<int32_t> sheetRowLimits = std::vector<int32_t>(10, 0);
};

}  // namespace varnello
