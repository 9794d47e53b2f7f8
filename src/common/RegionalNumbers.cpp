/*
 * Converts doubles to regional text and parses integers and doubles from it. generalFloatText
 * works from the scientific digits std::to_chars yields. patternFloatText reads a display pattern
 * into placeholder counts, writes the exact decimal expansion of the double and rounds it as text,
 * falling back to the general form where no pattern applies. Parsing checks the accepted syntax by
 * hand, then hands a rebuilt string with '.' and 'e' to std::from_chars, so the regional
 * separators never reach the library. The RegionalFormats given supplies both separators, and
 * nothing is kept between calls.
 */
#include "common/RegionalNumbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace varnello {

namespace {

// Significant digits generalFloatText keeps; a shortest round-trip form with more digits is
// rounded to this many.
constexpr int kGeneralDigits = 15;
constexpr double kPatternLimit = 1e15;  // beyond this the digits of a double are noise

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value is (negative ? -1 : 1) x d.ddd x 10^exponent; digits has no trailing zeros.
struct Scientific {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// Shortest round-trip digits when precision < 0, else 1 + precision significant digits.
Scientific scientificDigits(double value, int precision) {
    // Scientific to_chars writes a sign, one digit, an optional point, more digits and an exponent
    // with its sign and at least two digits; the loop keeps only the digits. For 1500.0 the
    // shortest text is "1.5e+03": digits "15", exponent 3.
    std::array<char, 64> buffer;
    const auto result = precision < 0
                            ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::scientific)
                            : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::scientific, precision);
    const std::string_view text(buffer.data(), static_cast<size_t>(result.ptr - buffer.data()));
    Scientific out;
    size_t i = 0;
    if (text[i] == '-') {
        out.negative = true;
        ++i;
    }
    for (; i < text.size() && text[i] != 'e'; ++i) {
        if (isDigit(text[i])) out.digits += text[i];
    }
    ++i;  // the 'e'
    const bool negativeExponent = text[i] == '-';
    ++i;  // its sign, always written
    std::from_chars(text.data() + i, text.data() + text.size(), out.exponent);
    if (negativeExponent) out.exponent = -out.exponent;
    // Only a fixed precision leaves trailing zeros; one digit always stays, so zero keeps "0".
    while (out.digits.size() > 1 && out.digits.back() == '0')
        out.digits.pop_back();
    return out;
}

// A separator goes before each digit after the first that starts a run of a multiple of three
// digits to the end, so "1234567" becomes "1,234,567".
void appendGrouped(std::string_view digits, char separator, std::string& out) {
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
        out += digits[i];
    }
}

// Adds one unit in the last place of a digit string; true when it carried out of the front.
bool incrementDigits(std::string& digits) {
    // An empty string carries at once, which lets rounding to no decimals pass its carry to the
    // whole part.
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    return true;
}

// The placeholders of a display pattern.
struct Pattern {
    std::string_view prefix, suffix;
    int minWhole = 0;      // '0's before the point
    bool grouped = false;  // a ',' before the point
    int minDecimals = 0;   // '0's after the point
    int maxDecimals = 0;   // '0's and '#'s after the point
};

// Text before the first and after the last of 0 # . , becomes prefix and suffix, and other
// characters between them are skipped. "#,##0.00" gives minWhole 1, grouped, minDecimals 2 and
// maxDecimals 2. A ',' after the point is ignored, and text without any placeholder gives no
// pattern.
std::optional<Pattern> readPattern(std::string_view text) {
    const size_t first = text.find_first_of("0#.,");
    if (first == std::string_view::npos) return std::nullopt;
    const size_t last = text.find_last_of("0#.,");
    Pattern out;
    out.prefix = text.substr(0, first);
    out.suffix = text.substr(last + 1);
    bool afterPoint = false;
    for (char c : text.substr(first, last + 1 - first)) {
        if (c == '.') {
            afterPoint = true;
        } else if (c == ',') {
            out.grouped = out.grouped || !afterPoint;
        } else if (c == '0' || c == '#') {
            if (!afterPoint) {
                out.minWhole += c == '0' ? 1 : 0;
            } else {
                out.maxDecimals += 1;
                out.minDecimals += c == '0' ? 1 : 0;
            }
        }
    }
    return out;
}

}  // namespace

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool isBlankText(std::string_view text) {
    return trimBlanks(text).empty();
}

std::string generalFloatText(double value, char decimalSeparator) {
    if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : value > 0 ? "INF" : "-INF";
    Scientific s = scientificDigits(value, -1);
    // Redone with 15 significant digits (precision 14 after the first digit): 0.1 + 0.2, whose
    // shortest form has 17 digits, becomes digits "3" with exponent -1.
    if (s.digits.size() > static_cast<size_t>(kGeneralDigits)) {
        s = scientificDigits(value, kGeneralDigits - 1);
    }
    if (s.digits == "0") return "0";  // also for -0

    std::string out;
    if (s.negative) out += '-';
    const int e = s.exponent;
    const int digitCount = static_cast<int>(s.digits.size());
    // Exponents -4 to 14 are written plainly. 1500 (digits "15", exponent 3) fills four whole
    // places as "1500". 0.00123 (digits "123", exponent -3) becomes 0, the separator, "00" and
    // "123".
    if (e >= -4 && e < kGeneralDigits) {
        if (e >= 0) {
            const int whole = e + 1;
            out.append(s.digits, 0, static_cast<size_t>(std::min(whole, digitCount)));
            if (whole > digitCount) out.append(static_cast<size_t>(whole - digitCount), '0');
            if (digitCount > whole) {
                out += decimalSeparator;
                out.append(s.digits, static_cast<size_t>(whole));
            }
        } else {
            out += '0';
            out += decimalSeparator;
            out.append(static_cast<size_t>(-e - 1), '0');
            out += s.digits;
        }
        return out;
    }
    // Other exponents give one digit, the rest after the separator, then 'E' with the exponent
    // unpadded and signed only when negative: -1.5e20 gives "-1.5E20".
    out += s.digits[0];
    if (digitCount > 1) {
        out += decimalSeparator;
        out.append(s.digits, 1);
    }
    out += 'E';
    if (e < 0) out += '-';
    out += std::to_string(std::abs(e));
    return out;
}

std::string patternFloatText(double value, std::string_view patternText,
                             const RegionalFormats& formats) {
    const std::optional<Pattern> pattern = readPattern(patternText);
    // Patternless text, infinities, NaN and magnitudes of 1e15 and more take the general form.
    if (!pattern || !std::isfinite(value) || std::fabs(value) >= kPatternLimit) {
        return generalFloatText(value, formats.decimalSeparator);
    }

    // The exact decimal value: a double below 2^53 in magnitude has at most 53 - e binary
    // fraction digits (value = m x 2^e, 0.5 <= m < 1), and as many decimal ones.
    int binaryExponent = 0;
    std::frexp(value, &binaryExponent);
    // Subnormals are multiples of 2^-1074, so 1074 decimals suffice even where 53 - e is larger;
    // zero, for which frexp gives exponent 0, gets 53.
    const int exactDecimals = std::clamp(53 - binaryExponent, 0, 1074);
    // At most 15 whole digits, the point and 1074 decimals fit here.
    std::array<char, 1100> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                      std::fabs(value), std::chars_format::fixed, exactDecimals);
    const std::string_view exact(buffer.data(), static_cast<size_t>(result.ptr - buffer.data()));
    const size_t point = exact.find('.');
    std::string whole(exact.substr(0, point));
    std::string fraction(point == std::string_view::npos ? std::string_view{}
                                                         : exact.substr(point + 1));

    // Half away from zero: the digit after the last one shown decides, the value being exact.
    const size_t shown = static_cast<size_t>(pattern->maxDecimals);
    // 99.96875 in "0.0" shows one decimal, and the next digit, 6, rounds up. "9" carries through
    // "99" and gains a leading '1', giving "100.0". With "0", 0.5 leaves an empty fraction, which
    // carries to make the whole part "1".
    if (fraction.size() > shown) {
        const bool up = fraction[shown] >= '5';
        fraction.resize(shown);
        if (up && incrementDigits(fraction) && incrementDigits(whole))
            whole.insert(whole.begin(), '1');
    }
    // Trailing zeros past the '0' placeholders are dropped; the ones the pattern demands stay.
    while (fraction.size() > static_cast<size_t>(pattern->minDecimals) && fraction.back() == '0')
        fraction.pop_back();
    // to_chars writes "0" before the point for values below 1. Erasing it leaves whole empty, so
    // the minWhole padding alone decides whether a 0 is shown.
    const size_t firstSignificant = whole.find_first_not_of('0');
    whole.erase(0, std::min(firstSignificant, whole.size()));
    // Taken after rounding and before padding, so -0.001 in "0.00" prints "0.00" without a minus.
    const bool isZero = whole.empty() && fraction.find_first_not_of('0') == std::string::npos;
    if (whole.size() < static_cast<size_t>(pattern->minWhole)) {
        whole.insert(0, static_cast<size_t>(pattern->minWhole) - whole.size(), '0');
    }

    std::string out;
    // The sign goes before the prefix: -5 in "$0" gives "-$5".
    if (value < 0 && !isZero) out += '-';
    out += pattern->prefix;
    if (pattern->grouped) {
        appendGrouped(whole, formats.thousandsSeparator, out);
    } else {
        out += whole;
    }
    if (!fraction.empty()) {
        out += formats.decimalSeparator;
        out += fraction;
    }
    out += pattern->suffix;
    return out;
}

std::optional<int32_t> parseInteger(std::string_view text) {
    text = trimBlanks(text);
    bool negative = false;
    // A lone sign or "$", blanks after the sign, or a second sign leave text that from_chars
    // cannot match whole, so they give nullopt.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    }
    // from_chars on an unsigned type takes digits only: no sign, blank or prefix.
    uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    // A minus allows one more, so "-2147483648" and "-$80000000" read as the lowest int32 while
    // "2147483648" is refused; magnitudes beyond 64 bits already fail in from_chars.
    const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
    if (magnitude > static_cast<uint64_t>(limit)) return std::nullopt;
    const int64_t signedValue = negative ? -static_cast<int64_t>(magnitude) : int64_t(magnitude);
    return static_cast<int32_t>(signedValue);
}

std::optional<double> parseFloat(std::string_view text, const RegionalFormats& formats) {
    text = trimBlanks(text);
    size_t i = 0;
    // Past the end, at gives '\0', so the scanning loops stop there; separators that are
    // themselves '\0' are guarded separately below.
    const auto at = [&](size_t k) { return k < text.size() ? text[k] : '\0'; };
    bool negative = false;
    if (at(i) == '+' || at(i) == '-') negative = text[i++] == '-';

    std::string whole;
    // When both separators are the same character, it is read only as the decimal separator.
    const bool grouping = formats.thousandsSeparator != formats.decimalSeparator;
    bool sawGroup = false;
    int groupDigits = 0;
    for (;; ++i) {
        const char c = at(i);
        if (isDigit(c)) {
            whole += c;
            ++groupDigits;
        } else if (grouping && c == formats.thousandsSeparator && c != '\0') {
            // A separator needs digits before it, and each group after one must have exactly three
            // digits. "1,234,567" reads with ',' grouping, while "1,23" and ",123" do not; the
            // group before the first separator may have any length.
            if (whole.empty() || (sawGroup && groupDigits != 3)) return std::nullopt;
            sawGroup = true;
            groupDigits = 0;
        } else {
            break;
        }
    }
    if (sawGroup && groupDigits != 3) return std::nullopt;

    std::string fraction;
    // The size check keeps a '\0' decimal separator from matching the end.
    if (at(i) == formats.decimalSeparator && i < text.size()) {
        for (++i; isDigit(at(i)); ++i)
            fraction += text[i];
    }
    // Either part may be empty, as in ".5" or "5.", but not both; "." and "-" alone are refused.
    if (whole.empty() && fraction.empty()) return std::nullopt;

    int exponent = 0;
    if (at(i) == 'E' || at(i) == 'e') {
        ++i;
        bool negativeExponent = false;
        if (at(i) == '+' || at(i) == '-') negativeExponent = text[i++] == '-';
        if (!isDigit(at(i))) return std::nullopt;
        constexpr int kExponentCap = 100'000;  // far beyond any double, still an int
        for (; isDigit(at(i)); ++i)
            exponent = std::min(exponent * 10 + (text[i] - '0'), kExponentCap);
        if (negativeExponent) exponent = -exponent;
    }
    if (i != text.size()) return std::nullopt;

    // The rebuilt form uses '.' and 'e' whatever the regional separators: "1.234,5e2", with '.'
    // grouping and ',' decimals, becomes "1234.5e2".
    std::string plain = whole.empty() ? "0" : whole;
    if (!fraction.empty()) plain += '.' + fraction;
    plain += 'e' + std::to_string(exponent);
    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // from_chars reports both overflow and underflow this way, so magnitude is the decimal
    // exponent of the leading nonzero digit. "12e400" gives 400 + 2 - 1 = 401 and is refused;
    // "0.001e-400" gives -400 - 2 - 1 = -403 and reads as 0.
    if (error == std::errc::result_out_of_range) {
        // Too small for a double reads as zero; too large is refused.
        const size_t lead = whole.find_first_not_of('0');
        const int magnitude =
            lead != std::string::npos
                ? exponent + static_cast<int>(whole.size() - lead) - 1
                : exponent - static_cast<int>(fraction.find_first_not_of('0')) - 1;
        if (magnitude >= 0) return std::nullopt;
        value = 0;
    } else if (error != std::errc{} || !std::isfinite(value)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace varnello
