#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace varnello {

// Reads the amplifier combo's text as an integer: leading blanks skipped, one optional "+" or
// "-", then decimal digits, or hexadecimal digits introduced by "$", "x", "X", "0x" or "0X".
// Nothing may follow the digits and the signed value must fit 32 bits ("$FFFFFFFF" does
// not); an empty text, or one without digits, has no value.
std::optional<int32_t> parseAmplifierNumber(std::string_view text);

}  // namespace varnello
