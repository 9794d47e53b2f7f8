/*
 * Converts field values between XML packet text and numbers or milliseconds. The parsers share one
 * null test, nullByLetterRule, and one prefix step, skipBlanksAndSign. The integer and float
 * parsers each try a fast exact path for plain digits before the general one. The formatters write
 * into a caller's buffer of kMaxValueText bytes, return its new end, and produce forms that the
 * parsers read back.
 */
#include "datastore/packet/PacketValues.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "common/DateTimeValue.h"

namespace varnello {

namespace {

constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// True when the text reads as null: a letter before any digit, or no digit at all.
bool nullByLetterRule(std::string_view text) {
    // Blanks, signs and punctuation are passed over: "12abc" and "#5" are not null, while "abc12"
    // and "" are.
    for (char c : text) {
        if (isDigit(c)) return false;
        if (isLetter(c)) return true;
    }
    return true;
}

// Skips leading blanks and reads one optional sign; returns whether it was a minus.
bool skipBlanksAndSign(const char*& p, const char* end) {
    while (p != end && isBlank(*p))
        ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    return negative;
}

// A plain run of digits with at most one separator and no sign, as the writer writes most
// values, read at once: exact when the digits fit a double's mantissa, since the quotient of
// two exactly held doubles is rounded as from_chars rounds. None when the text is not plain.
std::optional<double> plainDecimal(std::string_view text) {
    // Up to 19 digits fit uint64_t, and 10^0 to 10^19 are all held exactly as doubles. A mantissa
    // above 2^53 might not be, so it goes to the general path.
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                              1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                              1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
    uint64_t mantissa = 0;
    int digits = 0;
    int fractionDigits = -1;  // -1 before the separator
    for (char c : text) {
        if (isDigit(c)) {
            if (++digits > 19) return std::nullopt;
            mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
            if (fractionDigits >= 0) ++fractionDigits;
        } else if ((c == '.' || c == ',') && fractionDigits < 0) {
            fractionDigits = 0;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || mantissa > (uint64_t{1} << 53)) return std::nullopt;
    // For example, "12,5" gives 125 / 10 = 12.5 and "5." gives 5; "." alone has no digit and gives
    // none.
    return static_cast<double>(mantissa) / kPowersOfTen[std::max(fractionDigits, 0)];
}

// Writes exactly width digits from right to left, padding with leading zeros: 7 at width 2 gives
// "07".
char* writeDigits(char* out, int64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

}  // namespace

std::optional<int32_t> parseIntegerText(std::string_view text) {
    // Up to nine plain digits, the usual case, cannot overflow and need none of the rules below.
    if (!text.empty() && text.size() <= 9) {
        int32_t value = 0;
        size_t i = 0;
        for (; i < text.size() && isDigit(text[i]); ++i)
            value = value * 10 + (text[i] - '0');
        // Any non-digit ends the loop early, and the general path below decides instead.
        if (i == text.size()) return value;
    }
    if (nullByLetterRule(text)) return std::nullopt;
    const char* p = text.data();
    const char* end = p + text.size();
    const bool negative = skipBlanksAndSign(p, end);
    int64_t value = 0;
    // Digits end at the first non-digit, so "12abc" gives 12 and "#5" gives 0.
    for (; p != end && isDigit(*p); ++p) {
        value = value * 10 + (*p - '0');
        // Allowing one above INT32_MAX lets "-2147483648" reach INT32_MIN; stopping right there
        // also keeps long digit runs from overflowing value.
        if (value > int64_t{INT32_MAX} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return static_cast<int32_t>(value);
}

std::optional<double> parseFloatText(std::string_view text) {
    if (const auto plain = plainDecimal(text)) return plain;
    if (nullByLetterRule(text)) return std::nullopt;
    const char* p = text.data();
    const char* end = p + text.size();
    const bool negative = skipBlanksAndSign(p, end);

    // The extent of the number: digits, one separator, digits, and an exponent that has digits.
    const char* start = p;
    const char* q = p;
    while (q != end && isDigit(*q))
        ++q;
    const char* separator = nullptr;
    if (q != end && (*q == '.' || *q == ',')) {
        separator = q++;
        while (q != end && isDigit(*q))
            ++q;
    }
    // The span includes the separator, so "." alone has no digits, and text such as "#5" reads as
    // a signed zero.
    const bool hasDigits = q - start > (separator != nullptr ? 1 : 0);
    if (!hasDigits) return negative ? -0.0 : 0.0;
    // An exponent is taken only when digits follow it, so "1e" and "1e+" read as 1.
    if (q != end && (*q == 'e' || *q == 'E')) {
        const char* e = q + 1;
        if (e != end && (*e == '+' || *e == '-')) ++e;
        if (e != end && isDigit(*e)) {
            while (e != end && isDigit(*e))
                ++e;
            q = e;
        }
    }

    double value = 0;
    std::from_chars_result result{};
    // from_chars takes only '.', so a comma separator is swapped for one in a copy.
    if (separator != nullptr && *separator == ',') {
        std::string copy(start, q);
        copy[static_cast<size_t>(separator - start)] = '.';
        result = std::from_chars(copy.data(), copy.data() + copy.size(), value);
    } else {
        result = std::from_chars(start, q, value);
    }
    if (result.ec != std::errc()) return std::nullopt;
    return negative ? -value : value;
}

std::optional<int64_t> parseDateTimeText(std::string_view text) {
    int digits[8];
    int count = 0;
    size_t i = 0;
    // The first eight digits anywhere in the text form the date; i stops right after the eighth,
    // where a 'T' must follow at once.
    for (; i < text.size() && count < 8; ++i) {
        if (isDigit(text[i])) digits[count++] = text[i] - '0';
    }
    if (count < 8) return std::nullopt;
    const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
    const int month = digits[4] * 10 + digits[5];
    const int day = digits[6] * 10 + digits[7];
    // Year 0 and the months and days 0 have no date in the tables.
    if (year == 0 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;

    int64_t msOfDay = 0;
    const std::string_view rest = text.substr(i);
    if (!rest.empty() && rest[0] == 'T') {
        auto twoDigits = [&](size_t at) {
            if (at + 1 >= rest.size() || !isDigit(rest[at]) || !isDigit(rest[at + 1])) return -1;
            return (rest[at] - '0') * 10 + (rest[at + 1] - '0');
        };
        // twoDigits gives -1 when its two characters are not both digits, and -1 fails the range
        // check below.
        const int hour = twoDigits(1);
        const int minute = twoDigits(4);
        int64_t seconds = 0;
        int secondDigits = 0;
        // For example, "T12:30:05" reads seconds "05" and pads it to 05000, which is 5 s; "T08:15"
        // has no seconds and gives 08:15:00.000.
        for (size_t at = 7; at < rest.size() && secondDigits < 5 && isDigit(rest[at]); ++at) {
            seconds = seconds * 10 + (rest[at] - '0');
            ++secondDigits;
        }
        for (; secondDigits < 5; ++secondDigits)
            seconds *= 10;
        if (hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && seconds <= 59'999) {
            msOfDay = hour * int64_t{3'600'000} + minute * int64_t{60'000} + seconds;
        }
    }
    return joinDayAndTime(daysFromCivil(year, month, day), msOfDay);
}

char* formatFloatText(char* out, double value, char decimalSeparator) {
    // The text holds at most one '.', so a single swap places the separator.
    char* end = std::to_chars(out, out + kMaxValueText, value, std::chars_format::general, 16).ptr;
    if (decimalSeparator != '.') {
        if (char* dot = static_cast<char*>(std::memchr(out, '.', static_cast<size_t>(end - out)))) {
            *dot = decimalSeparator;
        }
    }
    return end;
}

char* formatDateTimeText(char* out, int64_t milliseconds) {
    const CivilDateTime t = civilFromMilliseconds(milliseconds);
    // A year outside 0 to 9999 is written at its own width, with any sign, instead of four padded
    // digits.
    if (t.date.year >= 0 && t.date.year <= 9999) {
        out = writeDigits(out, t.date.year, 4);
    } else {
        out = std::to_chars(out, out + 16, t.date.year).ptr;
    }
    out = writeDigits(out, t.date.month, 2);
    out = writeDigits(out, t.date.day, 2);
    // At midnight only the date is written, and parseDateTimeText reads that back as midnight.
    if (t.hour == 0 && t.minute == 0 && t.second == 0 && t.millisecond == 0) return out;
    *out++ = 'T';
    out = writeDigits(out, t.hour, 2);
    *out++ = ':';
    out = writeDigits(out, t.minute, 2);
    *out++ = ':';
    // Seconds and milliseconds share five digits: 5 s 123 ms gives 05123, the form the parser
    // reads.
    return writeDigits(out, t.second * 1000 + t.millisecond, 5);
}

}  // namespace varnello
