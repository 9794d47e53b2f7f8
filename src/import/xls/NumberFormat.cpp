#include "import/xls/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "import/xls/DateParts.h"
#include "import/xls/FormatCode.h"
#include "import/xls/FormatDigits.h"
#include "import/xls/SectionWalk.h"

namespace varnello::xls {

namespace {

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

// Appends a plain section's text where writePlain finds it, with room for any plain section:
// its literals, 20 digits with their separators, a point and 18 decimals. false where
// writePlain leaves the value to the token walk.
bool appendPlain(const FormatSection& s, double value, bool withMinus, const FormatOptions& options,
                 std::string& out) {
    std::string text(s.prefix.size() + s.suffix.size() + kShortTextLength, '\0');
    char* end =
        writePlain(s, shownMagnitude(s, value), withMinus, options, text.data(), text.size());
    if (end == nullptr) return false;
    out.append(text.data(), end);
    return true;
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
            if (section.plain && appendPlain(section, value, withMinus, options, out)) return;
            renderNumber(section, value, withMinus, options, out);
            return;
        default:
            appendGeneral(value, options.decimalSeparator, out);
            return;
    }
}

}  // namespace varnello::xls
