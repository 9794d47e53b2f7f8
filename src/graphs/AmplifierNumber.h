#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace varnello {

// Reads the amplifier combo's text as an integer: leading blanks skipped, one optional "+" or
// "-", then decimal digits, or hexadecimal digits introduced by "$", "x", "X", "0x" or "0X".
// Nothing may follow the digits and the signed value must fit 32 bits ("$FFFFFFFF" does
// not); an empty text, or one without digits, has no value.
std::optional<int32_t> parseAmplifierNumber(std::string_view text);

// Amplifiers typed as a list: "all" (any letter case) for every amplifier, or numbers read as
// above, separated by commas ("1, 3"); blanks around the items are ignored.
struct AmplifierList {
    bool all = false;
    std::vector<int32_t> numbers;  // in the order typed, without repeats
};
// No value when an item is not a number or nothing is typed.
std::optional<AmplifierList> parseAmplifierList(std::string_view text);

}  // namespace varnello
