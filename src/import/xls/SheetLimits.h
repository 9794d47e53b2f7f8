#pragma once

#include <cstdint>

namespace varnello::xls {

// The most rows a sheet holds: 65,536 in a .xls; 1,048,576 rows of 16,384 columns in an .xlsx
// or CSV text.
inline constexpr int32_t kBiffRowLimit = 65536;
inline constexpr int32_t kLargeSheetRowLimit = 1048576;
inline constexpr int32_t kLargeSheetColumnLimit = 16384;

}  // namespace varnello::xls
