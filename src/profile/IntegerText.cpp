/*
 * Parses integers from text in two dialects. For settings, a hexadecimal value is taken as 32 raw
 * bits. For row numbers, hexadecimal takes no sign and every value must fit the signed range. Both
 * reject trailing characters and share one digit helper.
 */
#include "profile/IntegerText.h"

#include <string>

namespace varnello {

namespace {
// -1 marks any character that is not a hexadecimal digit, and the caller then gives no value.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::optional<int32_t> parseSettingInteger(std::string_view input) {
    std::string text(input);
    // Only a prefix at the very start is rewritten, before blanks are skipped. So " 0x10" fails at
    // the 'x', and "0x" alone fails the same way.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.replace(0, 2, "$");
    }
    std::string_view s = text;
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;

    if (s.front() == '$' || s.front() == 'x' || s.front() == 'X') {
        s.remove_prefix(1);
        // Eight digits hold all 32 bits. A ninth digit could overflow the unsigned value, so it
        // gives no value.
        if (s.empty() || s.size() > 8) return std::nullopt;
        uint32_t value = 0;
        for (char c : s) {
            const int digit = hexDigit(c);
            if (digit < 0) return std::nullopt;
            value = value * 16 + static_cast<uint32_t>(digit);
        }
        // The bits are reinterpreted, not range-checked. "$FFFFFFFF" gives -1, and "-$1" also
        // gives -1 through unsigned negation.
        const auto result = static_cast<int32_t>(value);
        return negative ? static_cast<int32_t>(0u - value) : result;
    }

    int64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Stopping just above INT32_MAX keeps the 64-bit value from overflowing on long digit
        // strings. It still lets "-2147483648" through; the check after the sign rejects
        // "2147483648".
        if (value > int64_t{INT32_MAX} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

std::optional<int32_t> parseRowInteger(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    int base = 10;
    if (s.starts_with('$') || s.starts_with('x') || s.starts_with('X')) {
        base = 16;
        s.remove_prefix(1);
    } else if (s.starts_with("0x") || s.starts_with("0X")) {
        base = 16;
        s.remove_prefix(2);
    }
    bool negative = false;
    if (base == 10 && (s.starts_with('+') || s.starts_with('-'))) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    // The bound follows the sign: "-2147483648" is accepted, but "2147483648" is not. In
    // hexadecimal "$80000000" fails here, unlike in parseSettingInteger.
    const int64_t limit = negative ? -int64_t{INT32_MIN} : int64_t{INT32_MAX};
    int64_t value = 0;
    for (char c : s) {
        const int digit = base == 16 ? hexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0) return std::nullopt;
        value = value * base + digit;
        if (value > limit) return std::nullopt;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace varnello
