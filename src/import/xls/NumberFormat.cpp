#include "import/xls/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "common/DateTimeValue.h"
#include "import/xls/FormatCode.h"
#include "import/xls/FormatDigits.h"

namespace varnello::xls {

namespace {

constexpr std::string_view kMonthNames[] = {"January",   "February", "March",    "April",
                                            "May",       "June",     "July",     "August",
                                            "September", "October",  "November", "December"};
constexpr std::string_view kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};

// The largest serial that is still a date (31 December 9999) in each date system.
constexpr int64_t kLastSerial1900 = 2958465;
constexpr int64_t kLastSerial1904 = 2957003;

// A serial value as calendar date and time of day.
struct DateParts {
    int64_t days = 0;  // the whole serial
    int64_t hour = 0, minute = 0, second = 0;
    int64_t fraction = 0;  // of the second, in units of the shown sub-second digits
    int year = 0, month = 0, day = 0, weekday = 0;
};

// datePartsOf for a number of sub-second digits known at compile time, so that every division
// is by a constant.
template <int SubSecondDigits>
std::optional<DateParts> datePartsWith(double value, bool date1904, bool calendar) {
    if (!(value >= 0)) return std::nullopt;
    constexpr auto perSecond = static_cast<int64_t>(kTenToTheU[SubSecondDigits]);
    constexpr int64_t perDay = 86400 * perSecond;
    const double scaled = value * static_cast<double>(perDay);
    if (scaled > static_cast<double>((kLastSerial1900 + 1) * perDay)) return std::nullopt;
    // Rounded half away from zero; the part below the whole number is exact, since the whole
    // number is at least half the value.
    auto total = static_cast<int64_t>(scaled);
    if (scaled - static_cast<double>(total) >= 0.5) ++total;
    DateParts p;
    const int64_t days = total / perDay;
    p.days = days;
    if (days > (date1904 ? kLastSerial1904 : kLastSerial1900)) return std::nullopt;
    const int64_t rest = total % perDay;
    p.fraction = rest % perSecond;
    // Below 86,400: divided in 32 bits, which take fewer steps.
    const auto seconds = static_cast<uint32_t>(rest / perSecond);
    p.hour = seconds / 3600, p.minute = seconds / 60 % 60, p.second = seconds % 60;

    if (!calendar) return p;
    if (date1904) {
        const CivilDate date = civilFromDays(days + 1462);
        p.year = date.year, p.month = date.month, p.day = date.day;
        p.weekday = static_cast<int>((days + 5) % 7);
    } else {
        // The 1900 system counts 29 February 1900 (serial 60) and starts at 0 January 1900.
        p.weekday = static_cast<int>((days + 6) % 7);
        if (days == 0) {
            p.year = 1900, p.month = 1, p.day = 0;
        } else if (days == 60) {
            p.year = 1900, p.month = 2, p.day = 29;
        } else {
            const CivilDate date = civilFromDays(days < 60 ? days + 1 : days);
            p.year = date.year, p.month = date.month, p.day = date.day;
        }
    }
    return p;
}

// The calendar date and time of day of a serial value, with subSecondDigits (0 to 3) digits of
// the second, or nothing when it is no date. The calendar date only where `calendar` asks for
// it: year, month, day and weekday stay 0 otherwise.
std::optional<DateParts> datePartsOf(double value, int subSecondDigits, bool date1904,
                                     bool calendar = true) {
    switch (subSecondDigits) {
        case 0:
            return datePartsWith<0>(value, date1904, calendar);
        case 1:
            return datePartsWith<1>(value, date1904, calendar);
        case 2:
            return datePartsWith<2>(value, date1904, calendar);
        default:
            return datePartsWith<3>(value, date1904, calendar);
    }
}

// Appends what one token of a date section shows.
void appendDateToken(const Token& token, const FormatSection& s, const DateParts& p,
                     std::string& out) {
    switch (token.kind) {
        case TokenKind::Literal:
            out += token.text;
            break;
        case TokenKind::Year:
            if (token.count <= 2) {
                appendPadded(p.year % 100, 2, out);
            } else {
                appendPadded(p.year, 4, out);
            }
            break;
        case TokenKind::Month:
            if (token.count <= 2) {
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
            if (s.twelveHour) h = h % 12 == 0 ? 12 : h % 12;
            appendPadded(h, std::min<int>(token.count, 2), out);
            break;
        }
        case TokenKind::Minute:
            appendPadded(p.minute, std::min<int>(token.count, 2), out);
            break;
        case TokenKind::Second:
            appendPadded(p.second, std::min<int>(token.count, 2), out);
            break;
        case TokenKind::SubSecond: {
            out += '.';
            std::string digits;
            appendPadded(p.fraction, s.subSecondDigits, digits);
            out += digits.substr(0, std::min<size_t>(token.count, digits.size()));
            break;
        }
        case TokenKind::AmPm: {
            const bool pm = p.hour >= 12;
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

bool renderDate(const FormatSection& s, double value, bool date1904, std::string& out) {
    const std::optional<DateParts> parts = datePartsOf(value, s.subSecondDigits, date1904);
    if (!parts) return false;
    for (const Token& token : s.tokens)
        appendDateToken(token, s, *parts, out);
    return true;
}

// A field of a date or time as digits: two, or with one letter one below 10.
char* writeDateField(char* out, int64_t value, int letters) {
    if (letters < 2 && value < 10) {
        *out = static_cast<char>('0' + value);
        return out + 1;
    }
    return writeTwoDigits(out, static_cast<unsigned>(value));
}

static_assert(kNumericDateLength <= kShortTextLength);

// A date section of numeric fields and literals, written at out; nullptr when the value is
// no date.
char* writeNumericDate(const FormatSection& s, double value, bool date1904, char* out) {
    const std::optional<DateParts> parts = datePartsOf(value, 0, date1904);
    if (!parts) return nullptr;
    const DateParts& d = *parts;
    char* p = out;
    for (const Token& token : s.tokens) {
        switch (token.kind) {
            case TokenKind::Literal:
                p = std::copy(token.text.begin(), token.text.end(), p);
                break;
            case TokenKind::Year:
                if (token.count > 2) p = writeTwoDigits(p, static_cast<unsigned>(d.year / 100));
                p = writeTwoDigits(p, static_cast<unsigned>(d.year % 100));
                break;
            case TokenKind::Month:
                p = writeDateField(p, d.month, token.count);
                break;
            case TokenKind::Day:
                p = writeDateField(p, d.day, token.count);
                break;
            case TokenKind::Hour:
                p = writeDateField(p, d.hour, token.count);
                break;
            case TokenKind::Minute:
                p = writeDateField(p, d.minute, token.count);
                break;
            case TokenKind::Second:
                p = writeDateField(p, d.second, token.count);
                break;
            default:
                break;
        }
    }
    return p;
}

// A date section's picture with the fields of a value put in place, at out; nullptr when the
// value is no date. Writes kInPlaceTextLength bytes for a picture that fits them, and
// kDatePictureLength for a longer one.
char* writeDatePicture(const DatePicture& picture, double value, bool date1904, char* out) {
    static_assert(kDatePictureLength <= kShortTextLength);
    const std::optional<DateParts> parts = datePartsOf(value, 0, date1904, picture.calendar);
    if (!parts) return nullptr;
    const DateParts& d = *parts;
    // A short picture is copied in the bytes that renderInPlace may write.
    if (picture.length <= kInPlaceTextLength) {
        std::memcpy(out, picture.text.data(), kInPlaceTextLength);
    } else {
        std::memcpy(out, picture.text.data(), kDatePictureLength);
    }
    // The two digits of each slot, in the order of DateDigits.
    const int64_t digits[] = {d.year / 100, d.year % 100, d.month, d.day,
                              d.hour,       d.minute,     d.second};
    for (const DateSlot& slot : picture.slots) {
        writeTwoDigits(out + slot.offset,
                       static_cast<unsigned>(digits[static_cast<size_t>(slot.digits)]));
    }
    return out + picture.length;
}

// The digits a number section shows, with the exponent of scientific notation (0 without).
struct ShownDigits {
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
        const int shownWhole = step > 1 ? step : intCount;
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (d.digits.empty()) {
                exponent = 0;
            } else {
                const int e = d.point - 1 + attempt;
                if (step > 1) {
                    exponent = static_cast<int>(std::floor(static_cast<double>(e) / step)) * step;
                } else {
                    exponent = e - (shownWhole - 1);
                }
            }
            Digits m = d;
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
    if (s.intPlaceholders == 0) return 0;
    const size_t len = digitCount;
    size_t shown = len;
    size_t index = 0;  // whole placeholder from the left
    const size_t unfilled =
        static_cast<size_t>(s.intPlaceholders) - std::min<size_t>(len, s.intPlaceholders);
    for (const Token& token : s.tokens) {
        if (token.kind == TokenKind::Point || token.kind == TokenKind::Exponent) break;
        if (!isDigitKind(token.kind)) continue;
        if (index++ < unfilled && token.kind == TokenKind::Digit0) ++shown;
    }
    return static_cast<int>(shown);
}

// The magnitude a number section shows: 100 times it for each percent sign, a thousandth for
// each scaling comma.
double shownMagnitude(const FormatSection& s, double value) {
    double v = std::fabs(value);
    for (int i = 0; i < s.percent; ++i)
        v *= 100;
    for (int i = 0; i < s.scaleThousands; ++i)
        v /= 1000;
    return v;
}

// The units of 10^-decimals that a magnitude v >= 0 shows, rounded as the 15 significant
// digits and then half away from zero give it; false where that cannot be certain.
bool plainUnits(double v, int decimals, uint64_t& units) {
    units = 0;
    if (v == 0) return true;
    if (v >= 1e-5 && v < 1e11 && roundAtPlace(v, digitsBeforePoint(v), decimals, units)) {
        return true;
    }
    uint64_t digits = 0;
    int point = 0;
    return fifteenDigits(v, digits, point) && roundFifteen(digits, point, decimals, units);
}

// writePlain of a magnitude 10^-5 <= v < 10 in a section of one whole placeholder at most
// and 1 to 8 decimals, the shape of most measured columns ("0.000000"), rounded by
// roundBelowTen. nullptr where that is not certain, where the value rounds up to 10, and where
// the text would be longer than `room`: writePlain decides then.
char* writePlainBelowTen(const FormatSection& s, double v, bool withMinus,
                         const FormatOptions& options, char* out, size_t room) {
    const int decimals = s.fracPlaceholders;
    uint64_t units = 0;
    if (!roundBelowTen(v, decimals, units)) return nullptr;
    const uint64_t scale = kTenToTheU[decimals];
    auto whole = static_cast<uint64_t>(static_cast<int64_t>(v));
    uint64_t fraction = units - whole * scale;
    if (fraction >= scale) {
        ++whole;
        fraction -= scale;
    }
    if (whole >= 10) return nullptr;
    const bool minus = withMinus && units != 0;
    const bool wholeShown = whole != 0 || s.wholeZeros == 1;
    const size_t length = (minus ? 1 : 0) + s.prefix.size() + (wholeShown ? 1 : 0) + 1 +
                          static_cast<size_t>(decimals) + s.suffix.size();
    // The decimals are written in one store of 8 bytes.
    if (length + 8 - static_cast<size_t>(decimals) > room) return nullptr;
    char* p = out;
    if (minus) *p++ = '-';
    p = std::copy(s.prefix.begin(), s.prefix.end(), p);
    if (wholeShown) *p++ = static_cast<char>('0' + whole);
    *p++ = options.decimalSeparator;
    p = writeDigitsInEight(p, static_cast<uint32_t>(fraction), decimals);
    return std::copy(s.suffix.begin(), s.suffix.end(), p);
}

// A section of the plain shape showing the magnitude v (shownMagnitude), in integer
// arithmetic, written at out. Writes exactly the text; nullptr where it would be empty or
// longer than `room`, or where the 15 digits cannot be certain: the token walk shows the
// number then.
char* writePlain(const FormatSection& s, double v, bool withMinus, const FormatOptions& options,
                 char* out, size_t room) {
    const int decimals = s.fracPlaceholders;
    if (v >= 1e-5 && v < 10 && decimals >= 1 && decimals <= 8 && s.wholeZeros <= 1 &&
        s.plainPoint) {
        if (char* end = writePlainBelowTen(s, v, withMinus, options, out, room)) return end;
    }
    if (decimals > 18 || s.wholeZeros > 20) return nullptr;  // more than 64 bits hold
    uint64_t units = 0;
    if (!plainUnits(v, decimals, units)) return nullptr;
    uint64_t fraction = 0;
    const uint64_t whole = divideByPowerOfTen(units, decimals, fraction);

    char wholeDigits[24];
    char* wholeEnd = wholeDigits;
    if (whole != 0) wholeEnd = std::to_chars(wholeDigits, wholeDigits + 24, whole).ptr;
    const int len = static_cast<int>(wholeEnd - wholeDigits);
    const int shown = std::max(len, s.wholeZeros);
    const bool minus = withMinus && units != 0;
    const int separators = s.thousands && shown > 0 ? (shown - 1) / 3 : 0;
    const size_t length = (minus ? 1 : 0) + s.prefix.size() + static_cast<size_t>(shown) +
                          static_cast<size_t>(separators) +
                          (s.plainPoint ? 1 + static_cast<size_t>(decimals) : 0) + s.suffix.size();
    // An empty text is left to render, whose caller shows General then.
    if (length == 0 || length > room) return nullptr;

    char* p = out;
    if (minus) *p++ = '-';
    p = std::copy(s.prefix.begin(), s.prefix.end(), p);
    for (int i = 0; i < shown; ++i) {
        *p++ = i < shown - len ? '0' : wholeDigits[i - (shown - len)];
        const int fromRight = shown - 1 - i;
        if (s.thousands && fromRight > 0 && fromRight % 3 == 0) *p++ = options.thousandsSeparator;
    }
    if (s.plainPoint) {
        *p++ = options.decimalSeparator;
        // Up to 8 decimals in one store where its 8 bytes stay within the room.
        if (decimals <= 8 && p + 8 <= out + room) {
            p = writeDigitsInEight(p, static_cast<uint32_t>(fraction), decimals);
        } else {
            p += decimals;
            writeDigitsBackwards(p, fraction, decimals);
        }
    }
    return std::copy(s.suffix.begin(), s.suffix.end(), p);
}

void renderNumber(const FormatSection& s, double value, bool withMinus,
                  const FormatOptions& options, std::string& out) {
    const double v = shownMagnitude(s, value);
    if (s.plain) {
        // Room for any plain section: its literals, 20 digits with their separators, a point and
        // 18 decimals.
        std::string text(s.prefix.size() + s.suffix.size() + kShortTextLength, '\0');
        if (char* end = writePlain(s, v, withMinus, options, text.data(), text.size())) {
            out.append(text.data(), end);
            return;
        }
    }

    const ShownDigits shown = shownDigits(s, v);
    const Rounded& rounded = shown.rounded;
    const int exponent = shown.exponent;
    // A General token shows every number that is not 0, with its minus.
    const bool showsGeneral =
        v != 0 && std::any_of(s.tokens.begin(), s.tokens.end(),
                              [](const Token& t) { return t.kind == TokenKind::General; });
    const bool allZero = !showsGeneral && rounded.intDigits.empty() &&
                         rounded.fracDigits.find_first_not_of('0') == std::string::npos;
    if (withMinus && !allZero) out += '-';

    const std::string& digits = rounded.intDigits;
    const int wholeDigitsTotal = wholeDigitCount(s, digits.size());
    const std::string& frac = rounded.fracDigits;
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
                if (inExponent) break;
                if (wholeIndex < s.intPlaceholders) {
                    const auto emit = [&](char c) {
                        out += c;
                        if (c == ' ') return;
                        ++wholeEmitted;
                        const int fromRight = wholeDigitsTotal - wholeEmitted;
                        if (s.thousands && fromRight > 0 && fromRight % 3 == 0) {
                            out += options.thousandsSeparator;
                        }
                    };
                    const int len = static_cast<int>(digits.size());
                    const int fromRight = s.intPlaceholders - 1 - wholeIndex;
                    if (wholeIndex == 0 && len > s.intPlaceholders) {
                        for (int i = 0; i <= len - s.intPlaceholders; ++i)
                            emit(digits[static_cast<size_t>(i)]);
                    } else if (fromRight < len) {
                        emit(digits[static_cast<size_t>(len - 1 - fromRight)]);
                    } else if (token.kind == TokenKind::Digit0) {
                        emit('0');
                    } else if (token.kind == TokenKind::DigitQuestion) {
                        emit(' ');
                    }
                    ++wholeIndex;
                } else {
                    const size_t j = static_cast<size_t>(fracIndex++);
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
                appendGeneral(std::fabs(value), options.decimalSeparator, out);
                break;
            default:
                break;
        }
    }
}

// General of 10^-5 <= value < 10, whose shown place is always the ninth decimal, rounded by
// roundBelowTen; `whole` is its whole part. nullptr where roundBelowTen is not certain and
// where the value rounds up to a whole number: generalParts decides then. The work is one
// short chain from the value to the digits.
char* writeGeneralBelowTen(double value, int64_t whole, char decimalSeparator, char* out) {
    uint64_t units = 0;
    if (!roundBelowTen(value, 9, units)) return nullptr;
    const auto frac = static_cast<uint32_t>(units - static_cast<uint64_t>(whole) * 1000000000);
    if (frac >= 1000000000) return nullptr;
    out[0] = static_cast<char>('0' + whole);
    if (frac == 0) return out + 1;
    out[1] = decimalSeparator;
    return writeNineDecimals(out + 2, frac);
}

// writeGeneralFixed of the values that writeGeneralBelowTen leaves. Kept out of line: its
// calls would otherwise give the common path their frame.
[[gnu::noinline]] char* writeGeneralFixedOther(double value, char decimalSeparator, char* out) {
    char* const start = out;
    const double a = std::fabs(value);
    if (!(a < 1e11)) return nullptr;  // also what is not finite
    if (value < 0) *out++ = '-';      // not for -0, which shows as 0
    const int64_t integral = static_cast<int64_t>(a);
    if (static_cast<double>(integral) == a) return std::to_chars(out, out + 12, integral).ptr;
    if (a < 1e-5) return nullptr;
    uint64_t whole = 0, frac = 0;
    int decimals = 0;
    if (!generalParts(a, decimals, whole, frac)) {
        uint64_t digits = 0, units = 0;
        int point = 0;
        if (!fifteenDigits(a, digits, point)) return nullptr;
        decimals = std::max(10 - std::max(point, 1), 0);
        if (!roundFifteen(digits, point, decimals, units)) return nullptr;
        whole = divideByPowerOfTen(units, decimals, frac);
    }
    if (whole >= 100000000000ull) return nullptr;
    char* p = out;
    if (whole < 10) {
        *p++ = static_cast<char>('0' + whole);
    } else {
        p = std::to_chars(out, out + 12, whole).ptr;
    }
    if (frac == 0) return p;
    *p++ = decimalSeparator;
    // At most 9 decimals; as 9 digits written at once, the padding is trailing zeros. Those 9
    // bytes would pass kInPlaceTextLength after the largest whole parts, whose few decimals
    // are written exactly.
    if (p + 9 <= start + kInPlaceTextLength) {
        return writeNineDecimals(p, static_cast<uint32_t>(frac * kTenToTheU[9 - decimals]));
    }
    char* end = p + decimals;
    writeDigitsBackwards(end, frac, decimals);
    while (end[-1] == '0')
        --end;
    return end;
}

}  // namespace

char* writeGeneralFixed(double value, char decimalSeparator, char* out) {
    // Values from 10^-5 to 10 first, most of a lab's columns.
    const double a = std::fabs(value);
    if (a >= 1e-5 && a < 10) {
        *out = '-';  // kept for a negative value, else overwritten
        char* p = out + (value < 0 ? 1 : 0);
        if (char* end = writeGeneralBelowTen(a, static_cast<int64_t>(a), decimalSeparator, p)) {
            return end;
        }
    }
    return writeGeneralFixedOther(value, decimalSeparator, out);
}

void appendGeneral(double value, char decimalSeparator, std::string& out) {
    char buf[24];
    if (char* end = writeGeneralFixed(value, decimalSeparator, buf)) {
        out.append(buf, end);
        return;
    }
    appendGeneralFromDigits(value, decimalSeparator, out);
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
    if (a < 1e11 && a >= 1e-5) {
        const int intLen = std::max(d.point, 1);
        Rounded r = roundDigits(d, std::max(10 - intLen, 0));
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
    int exponent = d.point - 1;
    m.point = 1;
    Rounded r = roundDigits(m, 5);
    if (r.intDigits.size() > 1) {
        ++exponent;
        m.point = 0;
        r = roundDigits(m, 5);
        r.intDigits = "1";
    }
    while (!r.fracDigits.empty() && r.fracDigits.back() == '0')
        r.fracDigits.pop_back();
    out += r.intDigits.empty() ? "0" : r.intDigits;
    if (!r.fracDigits.empty()) {
        out += decimalSeparator;
        out += r.fracDigits;
    }
    out += 'E';
    appendExponent(exponent, true, 2, out);
}

NumberFormat::NumberFormat(const NumberFormat&) = default;
NumberFormat::NumberFormat(NumberFormat&&) noexcept = default;
NumberFormat& NumberFormat::operator=(const NumberFormat&) = default;
NumberFormat& NumberFormat::operator=(NumberFormat&&) noexcept = default;
NumberFormat::~NumberFormat() = default;

NumberFormat::NumberFormat() {
    FormatSection general;
    general.tokens.push_back({TokenKind::General, 0, {}});
    general.generalOnly = true;
    sections_.push_back(std::move(general));
    numberSections_ = 1;
    isGeneral_ = true;
}

NumberFormat NumberFormat::compile(std::string_view code) {
    NumberFormat format;
    format.sections_.clear();
    bool hasCondition = false;
    for (std::string_view part : splitSections(code)) {
        format.sections_.push_back(classifySection(tokenizeSection(part, hasCondition)));
    }
    if (hasCondition) return NumberFormat();
    format.isDate_ = format.sections_[0].kind == SectionKind::Date;
    // The number sections come first; a section with "@" is for texts.
    format.numberSections_ = 0;
    while (format.numberSections_ < format.sections_.size() && format.numberSections_ < 3 &&
           format.sections_[format.numberSections_].kind != SectionKind::Text) {
        ++format.numberSections_;
    }
    format.isGeneral_ = format.numberSections_ == 1 && format.sections_[0].generalOnly;
    return format;
}

std::string_view NumberFormat::builtinCode(uint16_t number, const FormatOptions& options) {
    switch (number) {
        case 0:
            return "General";
        case 1:
            return "0";
        case 2:
            return "0.00";
        case 3:
            return "#,##0";
        case 4:
            return "#,##0.00";
        case 5:
            return "$#,##0_);($#,##0)";
        case 6:
            return "$#,##0_);[Red]($#,##0)";
        case 7:
            return "$#,##0.00_);($#,##0.00)";
        case 8:
            return "$#,##0.00_);[Red]($#,##0.00)";
        case 9:
            return "0%";
        case 10:
            return "0.00%";
        case 11:
            return "0.00E+00";
        case 12:
            return "# ?/?";
        case 13:
            return "# ?"
                   "?/?"
                   "?";
        case 14:
            return options.shortDate;
        case 15:
            return "d-mmm-yy";
        case 16:
            return "d-mmm";
        case 17:
            return "mmm-yy";
        case 18:
            return "h:mm AM/PM";
        case 19:
            return "h:mm:ss AM/PM";
        case 20:
            return "h:mm";
        case 21:
            return "h:mm:ss";
        case 22:
            return "";  // the short date and h:mm; see Workbook
        case 37:
            return "#,##0_);(#,##0)";
        case 38:
            return "#,##0_);[Red](#,##0)";
        case 39:
            return "#,##0.00_);(#,##0.00)";
        case 40:
            return "#,##0.00_);[Red](#,##0.00)";
        case 41:
            return "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)";
        case 42:
            return "_(\"$\"* #,##0_);_(\"$\"* (#,##0);_(\"$\"* \"-\"_);_(@_)";
        case 43:
            return "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)";
        case 44:
            return "_(\"$\"* #,##0.00_);_(\"$\"* (#,##0.00);_(\"$\"* \"-\"??_);_(@_)";
        case 45:
            return "mm:ss";
        case 46:
            return "[h]:mm:ss";
        case 47:
            return "mm:ss.0";
        case 48:
            return "##0.0E+0";
        case 49:
            return "@";
        default:
            return {};
    }
}

const FormatSection* NumberFormat::sectionFor(double value, bool& withMinus) const {
    const size_t numberSections = numberSections_;
    if (numberSections == 0 || !std::isfinite(value)) return nullptr;
    size_t index = 0;
    withMinus = value < 0;
    if (value < 0 && numberSections >= 2) {
        index = 1;
        withMinus = false;
    } else if (value == 0 && numberSections >= 3) {
        index = 2;
    }
    return &sections_[index];
}

char* NumberFormat::renderShort(double value, bool date1904, const FormatOptions& options,
                                char* out) const {
    return renderWithin(value, date1904, options, out, kShortTextLength);
}

char* NumberFormat::renderInPlace(double value, bool date1904, const FormatOptions& options,
                                  char* out) const {
    return renderWithin(value, date1904, options, out, kInPlaceTextLength);
}

char* NumberFormat::renderWithin(double value, bool date1904, const FormatOptions& options,
                                 char* out, size_t room) const {
    static_assert(kInPlaceTextLength <= kShortTextLength);
    bool withMinus = false;
    const FormatSection* section = sectionFor(value, withMinus);
    if (!section) return writeGeneralFixed(value, options.decimalSeparator, out);
    if (section->generalOnly) {
        // With its minus or, in a section for negative numbers, without.
        return writeGeneralFixed(withMinus ? value : std::fabs(value), options.decimalSeparator,
                                 out);
    }
    if (section->kind == SectionKind::Number && section->plain) {
        return writePlain(*section, shownMagnitude(*section, value), withMinus, options, out, room);
    }
    if (section->numericDate && !withMinus) {
        if (section->datePicture && section->datePicture->length <= room) {
            return writeDatePicture(*section->datePicture, value, date1904, out);
        }
        if (section->numericDateLength <= room) {
            return writeNumericDate(*section, value, date1904, out);
        }
    }
    return nullptr;
}

void NumberFormat::render(double value, bool date1904, const FormatOptions& options,
                          std::string& out) const {
    char buf[kShortTextLength];
    if (char* end = renderShort(value, date1904, options, buf)) {
        out.append(buf, end);
        return;
    }
    bool withMinus = false;
    const FormatSection* found = sectionFor(value, withMinus);
    if (!found) {
        appendGeneral(value, options.decimalSeparator, out);
        return;
    }
    const FormatSection& section = *found;
    switch (section.kind) {
        case SectionKind::Date:
            // A numeric date section that renderShort left is no date.
            if (withMinus || section.numericDate || !renderDate(section, value, date1904, out)) {
                appendGeneral(value, options.decimalSeparator, out);
            }
            return;
        case SectionKind::Number:
            if (section.generalOnly) {
                if (withMinus) out += '-';
                appendGeneral(std::fabs(value), options.decimalSeparator, out);
                return;
            }
            renderNumber(section, value, withMinus, options, out);
            return;
        default:
            appendGeneral(value, options.decimalSeparator, out);
            return;
    }
}

}  // namespace varnello::xls
