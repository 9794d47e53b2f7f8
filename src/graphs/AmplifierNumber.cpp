/*
 * Parses the amplifier combo's integer text and comma-separated lists of such integers.
 * parseAmplifierNumber strips leading spaces, a sign and a hexadecimal prefix. It then adds up
 * digits in 64 bits and checks the 32-bit limit after each digit. parseAmplifierList trims the
 * text, recognises "all", and passes each comma-separated item to parseAmplifierNumber, dropping
 * repeats.
 */
#include "graphs/AmplifierNumber.h"

#include <algorithm>
#include <cctype>

namespace varnello {

namespace {

// value starts at base, which marks a character as invalid: anything that matches no range stays
// equal to base and fails value < base. For example, 'a' in base 10 gives 10, which is not below
// 10, so the result is -1.
int digitValue(char c, int base) {
    int value = base;
    if (c >= '0' && c <= '9') value = c - '0';
    if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value < base ? value : -1;
}

}  // namespace

std::optional<int32_t> parseAmplifierNumber(std::string_view s) {
    // Only spaces are skipped here, not tabs.
    while (s.starts_with(' '))
        s.remove_prefix(1);
    bool negative = false;
    if (s.starts_with('+') || s.starts_with('-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // The prefix comes after the sign, so "-$10" gives -16. "0x1F" does not start with 'x', so it
    // reaches the two-character branch.
    if (s.starts_with('$') || s.starts_with('x') || s.starts_with('X')) {
        base = 16;
        s.remove_prefix(1);
    } else if (s.starts_with("0x") || s.starts_with("0X")) {
        base = 16;
        s.remove_prefix(2);
    }
    // A text made only of blanks, a sign or a prefix, such as "0x", has no digits and so no value.
    if (s.empty()) return std::nullopt;
    // The magnitude may reach 2^31 only for a negative value.
    const int64_t limit = negative ? int64_t{INT32_MAX} + 1 : int64_t{INT32_MAX};
    int64_t magnitude = 0;
    for (char c : s) {
        const int digit = digitValue(c, base);
        if (digit < 0) return std::nullopt;
        magnitude = magnitude * base + digit;
        // Checking after every digit keeps magnitude at or below 2^31, so the next
        // multiply-and-add cannot overflow int64.
        if (magnitude > limit) return std::nullopt;
    }
    // Negating 2^31 in 64 bits gives exactly INT32_MIN, so the cast keeps the value.
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

std::optional<AmplifierList> parseAmplifierList(std::string_view text) {
    // Trims spaces and tabs at both ends. parseAmplifierNumber on its own skips only leading
    // spaces.
    const auto trimmed = [](std::string_view item) {
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.remove_suffix(1);
        return item;
    };
    const std::string_view whole = trimmed(text);
    // "all" counts only as the whole text. In "all, 1" the item "all" fails to parse as a number.
    if (whole.size() == 3 && std::tolower(static_cast<unsigned char>(whole[0])) == 'a' &&
        std::tolower(static_cast<unsigned char>(whole[1])) == 'l' &&
        std::tolower(static_cast<unsigned char>(whole[2])) == 'l')
        return AmplifierList{true, {}};
    AmplifierList list;
    size_t start = 0;
    while (true) {
        // An empty item, as in "1,,2", "1," or an empty text, makes parseAmplifierNumber fail, and
        // so the whole list fails.
        const size_t comma = whole.find(',', start);
        const std::string_view item = trimmed(
            whole.substr(start, comma == std::string_view::npos ? whole.npos : comma - start));
        const std::optional<int32_t> number = parseAmplifierNumber(item);
        if (!number) return std::nullopt;
        // The linear search keeps the first time each number appears, so "3, 1, 3" gives {3, 1}.
        if (std::find(list.numbers.begin(), list.numbers.end(), *number) == list.numbers.end())
            list.numbers.push_back(*number);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return list;
}

}  // namespace varnello
