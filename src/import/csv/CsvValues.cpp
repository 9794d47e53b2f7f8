#include "import/csv/CsvValues.h"

#include <charconv>
#include <cmath>

#include "common/DateTimeValue.h"
#include "common/IsoDateText.h"
#include "common/RegionalDates.h"
#include "common/RegionalNumbers.h"

namespace varnello::csv {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The end of a run of digits from `pos`.
size_t digitsEnd(std::string_view text, size_t pos) {
    while (pos < text.size() && isDigit(text[pos]))
        ++pos;
    return pos;
}

constexpr double kMsPerDay = static_cast<double>(kMillisecondsPerDay);

// "H:MM", "H:MM:SS" or "H:MM:SS.f" (one to three fraction digits), hours below 24.
std::optional<FieldValue> readTimeOfDay(std::string_view text) {
    size_t pos = digitsEnd(text, 0);
    if (pos == 0 || pos > 2 || pos >= text.size() || text[pos] != ':') return std::nullopt;
    const auto number = [&](size_t from, size_t length) {
        int value = 0;
        for (size_t i = from; i < from + length; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    const int hour = number(0, pos);
    const auto twoDigits = [&](size_t from) {
        return from + 2 <= text.size() && isDigit(text[from]) && isDigit(text[from + 1]);
    };
    if (!twoDigits(pos + 1)) return std::nullopt;
    const int minute = number(pos + 1, 2);
    pos += 3;
    int second = 0, millisecond = 0;
    const bool hasSeconds = pos < text.size();
    if (hasSeconds) {
        if (text[pos] != ':' || !twoDigits(pos + 1)) return std::nullopt;
        second = number(pos + 1, 2);
        pos += 3;
        if (pos < text.size()) {
            const size_t end = digitsEnd(text, pos + 1);
            if (text[pos] != '.' || end == pos + 1 || end - pos - 1 > 3 || end != text.size())
                return std::nullopt;
            millisecond = number(pos + 1, end - pos - 1);
            for (size_t i = end - pos - 1; i < 3; ++i)
                millisecond *= 10;
        }
    }
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    const int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
    return FieldValue{static_cast<double>(ms) / kMsPerDay,
                      hasSeconds ? ValueFormat::TimeSeconds : ValueFormat::TimeMinutes};
}

// A date serial of the 1900 system from milliseconds since its origin; nothing before 1900.
std::optional<FieldValue> dateValue(int64_t ms, bool hasTime) {
    if (ms < kMillisecondsPerDay * 2) return std::nullopt;
    return FieldValue{static_cast<double>(ms) / kMsPerDay,
                      hasTime ? ValueFormat::DateTime : ValueFormat::Date};
}

// A number of at most 15 digits with no exponent, such as most gains: its digits as a whole
// number, divided by the power of ten of its decimals. Both are exact doubles, so the quotient
// is the correctly rounded value, as from_chars gives it, in a fraction of the time. Nothing
// for other texts.
std::optional<double> shortDecimal(std::string_view text, char decimalSeparator) {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    size_t pos = 0;
    const bool negative = text[0] == '-';
    if (negative || text[0] == '+') ++pos;
    uint64_t digits = 0;
    int count = 0, decimals = 0;
    bool separator = false;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (isDigit(c)) {
            digits = digits * 10 + static_cast<uint64_t>(c - '0');
            ++count;
            decimals += separator;
        } else if (c == decimalSeparator && !separator) {
            separator = true;
        } else {
            return std::nullopt;
        }
    }
    if (count == 0 || count > 15) return std::nullopt;
    const double value = static_cast<double>(digits) / kPowers[decimals];
    return negative ? -value : value;
}

}  // namespace

ValueReader::ValueReader(char decimalSeparator, const RegionalFormats& regional,
                         std::string_view dateSeparators)
    : decimalSeparator_(decimalSeparator), regional_(regional), regionalDateChars_(dateSeparators) {
    if (!regionalDateChars_.empty()) return;
    // The separators of the regional short date.
    bool quoted = false;
    for (char c : regional.shortDate) {
        if (c == '\'') quoted = !quoted;
        if (quoted || c == '\'' || isDigit(c) || c == 'd' || c == 'M' || c == 'y') continue;
        if (regionalDateChars_.find(c) == std::string::npos) regionalDateChars_ += c;
    }
}

bool ValueReader::isNumber(std::string_view text, char decimalSeparator) {
    size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    const size_t whole = digitsEnd(text, pos);
    size_t digits = whole - pos;
    pos = whole;
    if (pos < text.size() && text[pos] == decimalSeparator) {
        const size_t fraction = digitsEnd(text, pos + 1);
        digits += fraction - pos - 1;
        pos = fraction;
    }
    if (digits == 0) return false;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
        const size_t exponent = digitsEnd(text, pos);
        if (exponent == pos) return false;
        pos = exponent;
    }
    return pos == text.size();
}

std::optional<FieldValue> ValueReader::read(std::string_view field) const {
    field = trimBlanks(field);
    if (field.empty()) return std::nullopt;
    const char first = field.front();
    if (!isDigit(first) && first != '-' && first != '+' && first != decimalSeparator_) {
        return std::nullopt;
    }
    if (const auto value = shortDecimal(field, decimalSeparator_)) {
        return FieldValue{*value, ValueFormat::General};
    }
    if (isNumber(field, decimalSeparator_)) {
        char buffer[64];
        if (field.size() >= sizeof buffer) return std::nullopt;
        size_t length = 0;
        for (char c : field) {
            if (c == '+') continue;  // from_chars takes no plus sign
            buffer[length++] = c == decimalSeparator_ ? '.' : c;
        }
        double value = 0;
        const auto result = std::from_chars(buffer, buffer + length, value);
        if (result.ec != std::errc() || !std::isfinite(value)) return std::nullopt;
        return FieldValue{value, ValueFormat::General};
    }
    if (!isDigit(first)) return std::nullopt;
    return readDateOrTime(field);
}

std::optional<FieldValue> ValueReader::readDateOrTime(std::string_view field) const {
    // ISO 8601: YYYY-MM-DD, then "T" or a blank and the time; fraction digits past the
    // millisecond are cut.
    if (field.size() >= 10 && field[4] == '-' && field[7] == '-') {
        if (field.size() > 10 && field.size() <= 40) {
            std::string iso(field);
            if (iso[10] == ' ') iso[10] = 'T';
            if (iso.size() > 23 && iso[19] == '.' && digitsEnd(iso, 20) == iso.size())
                iso.resize(23);
            if (const auto value = parseIsoDateTime(iso))
                return dateValue(value->milliseconds, true);
            return std::nullopt;
        }
        if (const auto value = parseIsoDateTime(field))
            return dateValue(value->milliseconds, false);
    }
    if (const size_t lead = digitsEnd(field, 0); lead < field.size() && field[lead] == ':') {
        return readTimeOfDay(field);
    }
    return readRegionalDate(field);
}

std::optional<FieldValue> ValueReader::readRegionalDate(std::string_view field) const {
    // The regional parser takes any characters as the date's separators: only a date of
    // digits and the separators of regional dates goes to it, with a time after a blank.
    const size_t blank = field.find(' ');
    for (char c : field.substr(0, blank)) {
        if (!isDigit(c) && regionalDateChars_.find(c) == std::string::npos) return std::nullopt;
    }
    if (blank != std::string_view::npos) {
        for (char c : field.substr(blank)) {
            if (!isDigit(c) && std::string_view(" :.AaPpMm").find(c) == std::string_view::npos)
                return std::nullopt;
        }
    }
    const auto ms = parseDateTime(field, regional_);
    if (!ms) return std::nullopt;
    return dateValue(*ms, field.find(':') != std::string_view::npos);
}

}  // namespace varnello::csv
