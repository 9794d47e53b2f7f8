#pragma once

// Decimal digit arithmetic of the number formats: the digits of a double as a spreadsheet
// shows them, rounded at a decimal place, and padded integers.

#include <cstdint>
#include <string>

namespace varnello::xls {

// Decimal digits of a double, rounded the way a spreadsheet shows them: to 15 significant
// digits first, then half away from zero at the shown place.
struct Digits {
    std::string digits;  // significant digits, the first not 0 (empty for zero)
    int point = 0;       // the value is 0.digits x 10^point
};
Digits significantDigits(double value);

struct Rounded {
    std::string intDigits;   // without leading zeros; empty when the whole part is 0
    std::string fracDigits;  // exactly the requested number of decimals
};
Rounded roundDigits(Digits d, int decimals);

// Appends an exponent's sign (the minus, or a plus when asked) and at least minDigits digits.
void appendExponent(int exponent, bool plus, int minDigits, std::string& out);

// Appends a number with leading zeros up to a width.
void appendPadded(int64_t value, int width, std::string& out);

}  // namespace varnello::xls
