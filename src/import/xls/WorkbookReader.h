#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "import/xls/Workbook.h"

namespace varnello::xls {

// Reads an Excel 97-2003 (BIFF8) or Excel 5.0/95 (BIFF5/BIFF7) workbook file: the OLE2
// compound file and its "Workbook" or "Book" stream. Fails with
// "Cannot read workbook <file>: <reason>" when the file cannot be read, is not such a
// workbook, is damaged, truncated or encrypted.
Workbook readWorkbookFile(const std::filesystem::path& file);

// As readWorkbookFile, from bytes in memory; the Error's message is the reason alone.
Workbook readWorkbookBytes(std::span<const uint8_t> bytes);

// Reads the records of a workbook stream (globals, then the worksheets).
Workbook parseWorkbookStream(std::span<const uint8_t> stream);

}  // namespace varnello::xls
