#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace varnello {

// Reads an integer setting: leading blanks skipped; an optional "+" or "-"; then decimal
// digits within the signed 32-bit range, or a hexadecimal number of at most eight digits
// introduced by "$", "x" or "X" (a value with its top bit set reads negative). A leading
// "0x" or "0X" counts as "$" when more follows. The whole text must be consumed; otherwise
// there is no value.
std::optional<int32_t> parseSettingInteger(std::string_view text);

// Reads a row number typed by the operator: leading blanks skipped; then either an optional
// "+" or "-" with decimal digits, or a hexadecimal number introduced by "$", "x", "X", "0x"
// or "0X" without a sign. Nothing may follow the digits, and the value must lie within the
// signed 32-bit range; otherwise (and for an empty text) there is no value.
std::optional<int32_t> parseRowInteger(std::string_view text);

}  // namespace varnello
