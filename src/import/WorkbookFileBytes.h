#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "import/xls/Workbook.h"

namespace varnello {

// Reads a whole workbook file and hands its bytes to a reader. Every failure is worded
// "Cannot read workbook <file>: <reason>": a file that cannot be opened or read, and the
// reason the reader gives.
xls::Workbook readWorkbookFileWith(
    const std::filesystem::path& file,
    const std::function<xls::Workbook(std::span<const uint8_t> bytes)>& reader);

}  // namespace varnello
