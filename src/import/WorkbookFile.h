#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "import/csv/CsvReader.h"
#include "import/xls/Workbook.h"

namespace varnello {

// The kinds of workbook file, told apart by their content, never by their name.
enum class WorkbookKind {
    Xls,   // an OLE2 compound file: Excel 97 or Excel 5/95
    Xlsx,  // a zip archive: an Office Open XML workbook
    Csv,   // anything else: text, read as CSV (the CSV reader refuses what is not text)
};

// The kind of a file from its first bytes.
WorkbookKind workbookKindOf(std::span<const uint8_t> head);

// Reads a workbook file of any kind. Fails with "Cannot read workbook <file>: <reason>" when
// it cannot be read, is not a workbook or text, or is damaged; a folder, FIFO or device is
// refused by name without waiting on it.
xls::Workbook readAnyWorkbookFile(const std::filesystem::path& file,
                                  const csv::CsvOptions& csvOptions = {});

}  // namespace varnello
