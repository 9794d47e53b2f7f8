/*
 * Renders a format section into a string one token at a time, for the values that the short
 * fixed-width writers leave. renderDate splits the value into date parts once and appends each
 * token's text. renderNumber rounds the shown magnitude through shownDigits, which also picks the
 * exponent for scientific sections. It then counts the shown whole digits with wholeDigitCount, so
 * that thousands separators fall from the right, and fills each digit placeholder from those
 * digits. appendGeneralFromDigits writes General from the decimal digits alone, in fixed notation
 * where at most 11 whole digits result and in scientific notation otherwise.
 */
#include "import/xls/SectionWalk.h"

#include <algorithm>
#include <cmath>

#include "import/xls/DateParts.h"
#include "import/xls/FormatDigits.h"

namespace varnello::xls {

namespace {

// Indexed by month - 1, so the month must be 1 to 12; kDayNames is indexed by weekday with 0 for
// Sunday.
constexpr std::string_view kMonthNames[] = {"January",   "February", "March",    "April",
                                            "May",       "June",     "July",     "August",
                                            "September", "October",  "November", "December"};
constexpr std::string_view kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};

// Appends what one token of a date section shows.
void appendDateToken(const Token& token, const FormatSection& s, const DateParts& p,
                     std::string& out) {
    switch (token.kind) {
        case TokenKind::Literal:
            out += token.text;
            break;
        case TokenKind::Year:
            // Two letters or fewer show the last two digits of the year and more show four: for
            // 2024, "yy" gives "24" and "yyyy" gives "2024".
            if (token.count <= 2) {
                appendPadded(p.year % 100, 2, out);
            } else {
                appendPadded(p.year, 4, out);
            }
            break;
        case TokenKind::Month:
            if (token.count <= 2) {
                // One or two letters give the width of the number; three give the short name, four
                // the full name, and five or more only the first letter.
                appendPadded(p.month, token.count, out);
            } else if (token.count == 3) {
                out += kMonthNames[p.month - 1].substr(0, 3);
            } else if (token.count == 4) {
                out += kMonthNames[p.month - 1];
            } else {
                out += kMonthNames[p.month - 1].substr(0, 1);
            }
            break;
        case TokenKind::Day:
            if (token.count <= 2) {
                appendPadded(p.day, token.count, out);
            } else if (token.count == 3) {
                out += kDayNames[p.weekday].substr(0, 3);
            } else {
                out += kDayNames[p.weekday];
            }
            break;
        case TokenKind::Hour: {
            int64_t h = p.hour;
            // Maps the 24-hour clock onto 1 to 12: hour 0 shows 12, 13 shows 1 and 12 stays 12.
            if (s.twelveHour) h = h % 12 == 0 ? 12 : h % 12;
            // The width is capped at 2, so "hhh" pads like "hh".
            appendPadded(h, std::min<int>(token.count, 2), out);
            break;
        }
        case TokenKind::Minute:
            appendPadded(p.minute, std::min<int>(token.count, 2), out);
            break;
        case TokenKind::Second:
            appendPadded(p.second, std::min<int>(token.count, 2), out);
            break;
        // The fraction is padded to subSecondDigits, the precision renderDate asked datePartsOf
        // for, and then cut to this token's letters. With fraction 7, 3 digits and "ss.00", this
        // gives "007" and shows ".00".
        case TokenKind::SubSecond: {
            out += '.';
            std::string digits;
            appendPadded(p.fraction, s.subSecondDigits, digits);
            out += digits.substr(0, std::min<size_t>(token.count, digits.size()));
            break;
        }
        case TokenKind::AmPm: {
            const bool pm = p.hour >= 12;
            // Five letters are the AM/PM form, and other counts show one letter. The case follows
            // the first letter of the token's own text.
            if (token.count == 5) {
                const bool lowerCase = token.text[0] == 'a' || token.text[0] == 'p';
                out += pm ? (lowerCase ? "pm" : "PM") : (lowerCase ? "am" : "AM");
            } else {
                const char a = token.text[0];
                const bool lowerCase = a == 'a' || a == 'p';
                out += pm ? (lowerCase ? 'p' : 'P') : (lowerCase ? 'a' : 'A');
            }
            break;
        }
        // Elapsed times add the whole days, so 1.5 days shows 36 under "[h]".
        case TokenKind::ElapsedHours:
            appendPadded(p.days * 24 + p.hour, token.count, out);
            break;
        case TokenKind::ElapsedMinutes:
            appendPadded((p.days * 24 + p.hour) * 60 + p.minute, token.count, out);
            break;
        case TokenKind::ElapsedSeconds:
            appendPadded(((p.days * 24 + p.hour) * 60 + p.minute) * 60 + p.second, token.count,
                         out);
            break;
        default:
            break;
    }
}

// The digits a number section shows, with the exponent of scientific notation (0 without).
struct ShownDigits {
    // The rounded mantissa in a scientific section, else the rounded value itself.
    Rounded rounded;
    int exponent = 0;
};

ShownDigits shownDigits(const FormatSection& s, double v) {
    ShownDigits shown;
    Rounded& rounded = shown.rounded;
    int& exponent = shown.exponent;
    if (s.exponent) {
        const Digits d = significantDigits(v);
        const int intCount = std::max(s.intPlaceholders, 1);
        const bool hasHash = std::any_of(s.tokens.begin(), s.tokens.end(), [](const Token& t) {
            return t.kind == TokenKind::DigitHash;
        });
        // Engineering notation ("##0.0E+0") keeps the exponent a multiple of the whole digits.
        const int step = hasHash && intCount > 1 ? intCount : 1;
        // With an engineering step the whole part shows up to step digits; otherwise it shows
        // exactly intCount digits.
        const int shownWhole = step > 1 ? step : intCount;
        // The second attempt raises the exponent by one where rounding added a whole digit. In
        // "0.00E+00", 9.996 first rounds to 10.00, two whole digits; the retry with exponent 1
        // rounds 0.9996 to 1.00.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (d.digits.empty()) {
                exponent = 0;
            } else {
                const int e = d.point - 1 + attempt;
                if (step > 1) {
                    // Floor division keeps negative exponents on the step below: e = -1 with step
                    // 3 gives -3, so 0.5 shows as 500E-3.
                    exponent = static_cast<int>(std::floor(static_cast<double>(e) / step)) * step;
                } else {
                    // The exponent leaves shownWhole digits before the point: in "00.0E+0", 1234
                    // has e = 3 and gets exponent 2, showing 12.3.
                    exponent = e - (shownWhole - 1);
                }
            }
            Digits m = d;
            // Zero, which has no significant digits, keeps its point at 0 and exponent 0.
            m.point = d.digits.empty() ? 0 : d.point - exponent;
            rounded = roundDigits(m, s.fracPlaceholders);
            if (static_cast<int>(rounded.intDigits.size()) <= std::max(shownWhole, 1) ||
                d.digits.empty()) {
                break;
            }
        }
    } else {
        rounded = roundValue(v, s.fracPlaceholders);
    }
    return shown;
}

// The whole part as the placeholders show it, from the left: the first shows the digits that
// do not fit besides its own; one without a digit shows "0", a space or nothing. Returns how
// many digits (not spaces) the whole part shows, for the thousands separators.
int wholeDigitCount(const FormatSection& s, size_t digitCount) {
    // With no whole placeholders, no separators are placed.
    if (s.intPlaceholders == 0) return 0;
    const size_t len = digitCount;
    size_t shown = len;
    size_t index = 0;  // whole placeholder from the left
    // The leftmost placeholders that no digit fills show a zero only when they are "0". In
    // "#,000", the digit 5 leaves three of four unfilled, two of them "0", giving a count of 3
    // ("005").
    const size_t unfilled =
        static_cast<size_t>(s.intPlaceholders) - std::min<size_t>(len, s.intPlaceholders);
    for (const Token& token : s.tokens) {
        // Only placeholders before the point or exponent belong to the whole part.
        if (token.kind == TokenKind::Point || token.kind == TokenKind::Exponent) break;
        if (!isDigitKind(token.kind)) continue;
        if (index++ < unfilled && token.kind == TokenKind::Digit0) ++shown;
    }
    return static_cast<int>(shown);
}

}  // namespace

bool renderDate(const FormatSection& s, double value, bool date1904, std::string& out) {
    const std::optional<DateParts> parts = datePartsOf(value, s.subSecondDigits, date1904);
    // A value that datePartsOf rejects returns false, and render then shows General.
    if (!parts) return false;
    for (const Token& token : s.tokens)
        appendDateToken(token, s, *parts, out);
    return true;
}

void renderNumber(const FormatSection& s, double value, bool withMinus,
                  const FormatOptions& options, std::string& out) {
    const double v = shownMagnitude(s, value);

    const ShownDigits shown = shownDigits(s, v);
    const Rounded& rounded = shown.rounded;
    const int exponent = shown.exponent;
    // A General token shows every number that is not 0, with its minus.
    const bool showsGeneral =
        v != 0 && std::any_of(s.tokens.begin(), s.tokens.end(),
                              [](const Token& t) { return t.kind == TokenKind::General; });
    // Drops the minus when every shown digit is zero: -0.004 in "0.00" shows "0.00", not "-0.00".
    const bool allZero = !showsGeneral && rounded.intDigits.empty() &&
                         rounded.fracDigits.find_first_not_of('0') == std::string::npos;
    if (withMinus && !allZero) out += '-';

    const std::string& digits = rounded.intDigits;
    // Counts padded zeros too, so separators are placed from the right of everything the whole
    // part shows.
    const int wholeDigitsTotal = wholeDigitCount(s, digits.size());
    const std::string& frac = rounded.fracDigits;
    // Fraction digits after lastNonZero are trailing zeros: "0" shows them, "?" shows a space and
    // "#" drops them.
    const size_t lastNonZero = frac.find_last_not_of('0');
    int wholeIndex = 0, fracIndex = 0, wholeEmitted = 0;
    bool inExponent = false;
    for (const Token& token : s.tokens) {
        switch (token.kind) {
            case TokenKind::Literal:
                out += token.text;
                break;
            case TokenKind::Point:
                out += options.decimalSeparator;
                break;
            case TokenKind::Exponent:
                inExponent = true;
                out += token.text[0];
                appendExponent(exponent, token.text[1] == '+', s.expPlaceholders, out);
                break;
            case TokenKind::Digit0:
            case TokenKind::DigitHash:
            case TokenKind::DigitQuestion:
                // The exponent's own digits were written by appendExponent with expPlaceholders.
                if (inExponent) break;
                if (wholeIndex < s.intPlaceholders) {
                    const auto emit = [&](char c) {
                        out += c;
                        if (c == ' ') return;
                        ++wholeEmitted;
                        // A separator follows a digit when the number of digits to its right is a
                        // positive multiple of 3: 1234567 gives 1,234,567.
                        const int fromRight = wholeDigitsTotal - wholeEmitted;
                        if (s.thousands && fromRight > 0 && fromRight % 3 == 0) {
                            out += options.thousandsSeparator;
                        }
                    };
                    const int len = static_cast<int>(digits.size());
                    const int fromRight = s.intPlaceholders - 1 - wholeIndex;
                    // The first whole placeholder also takes the digits that do not fit: "0" shows
                    // 1234 in full.
                    if (wholeIndex == 0 && len > s.intPlaceholders) {
                        for (int i = 0; i <= len - s.intPlaceholders; ++i)
                            emit(digits[static_cast<size_t>(i)]);
                    } else if (fromRight < len) {
                        // Digits are aligned from the right: the placeholder fromRight places from
                        // the end takes the digit at the same place.
                        emit(digits[static_cast<size_t>(len - 1 - fromRight)]);
                    } else if (token.kind == TokenKind::Digit0) {
                        emit('0');
                    } else if (token.kind == TokenKind::DigitQuestion) {
                        // A space keeps the column width but does not count as a digit for
                        // separators; "#" writes nothing.
                        emit(' ');
                    }
                    ++wholeIndex;
                } else {
                    const size_t j = static_cast<size_t>(fracIndex++);
                    // Placeholders past the rounded fraction digits write nothing.
                    if (j >= frac.size()) break;
                    if (lastNonZero != std::string::npos && j <= lastNonZero) {
                        out += frac[j];
                    } else if (token.kind == TokenKind::Digit0) {
                        out += '0';
                    } else if (token.kind == TokenKind::DigitQuestion) {
                        out += ' ';
                    }
                }
                break;
            case TokenKind::General:
                // The magnitude only, because the minus was already added above.
                appendGeneral(std::fabs(value), options.decimalSeparator, out);
                break;
            default:
                break;
        }
    }
}

void appendGeneralFromDigits(double value, char decimalSeparator, std::string& out) {
    if (!std::isfinite(value)) {
        out += "#NUM!";
        return;
    }
    if (value == 0) {
        out += '0';
        return;
    }
    if (value < 0) out += '-';
    const double a = std::fabs(value);
    const Digits d = significantDigits(a);
    // In fixed notation, about 10 significant digits fit beside the whole part: 123.4567890123
    // rounds to 7 decimals, and its trailing zero is trimmed to 123.456789.
    if (a < 1e11 && a >= 1e-5) {
        const int intLen = std::max(d.point, 1);
        Rounded r = roundDigits(d, std::max(10 - intLen, 0));
        // Rounding can carry into a twelfth whole digit, as in 99999999999.6, and that value falls
        // through to scientific notation.
        if (r.intDigits.size() <= 11) {
            while (!r.fracDigits.empty() && r.fracDigits.back() == '0')
                r.fracDigits.pop_back();
            out += r.intDigits.empty() ? "0" : r.intDigits;
            if (!r.fracDigits.empty()) {
                out += decimalSeparator;
                out += r.fracDigits;
            }
            return;
        }
    }
    // Scientific: six significant digits at most.
    Digits m = d;
    // The mantissa has one whole digit and five decimals: 123456789012 gives 1.23457E+11.
    int exponent = d.point - 1;
    m.point = 1;
    Rounded r = roundDigits(m, 5);
    // Where rounding carries the mantissa to 10, the exponent rises by one and the mantissa
    // becomes 1 with the rounded decimals, so 9.999996e11 shows 1E+12.
    if (r.intDigits.size() > 1) {
        ++exponent;
        m.point = 0;
        r = roundDigits(m, 5);
        r.intDigits.assign(1, '1');  // not = "1", on which GCC 12 warns wrongly (-Wrestrict)
    }
    while (!r.fracDigits.empty() && r.fracDigits.back() == '0')
        r.fracDigits.pop_back();
    out += r.intDigits.empty() ? "0" : r.intDigits;
    if (!r.fracDigits.empty()) {
        out += decimalSeparator;
        out += r.fracDigits;
    }
    out += 'E';
    // The exponent keeps its sign and at least two digits, as in E+05 or E-07.
    appendExponent(exponent, true, 2, out);
}

}  // namespace varnello::xls
