/*
 * Decimal arithmetic behind the number formats, in two paths. roundValue first tries a fast path:
 * fifteenDigits holds a value's 15 significant digits as one 64-bit integer, and roundFifteen
 * rounds them at the shown place. Where that path cannot be certain, it falls back to
 * significantDigits, which yields the digits as a string, and roundDigits, which rounds that
 * string. The writers build text from the right, two digits at a time or one. No state is shared
 * beyond the constant tables of the header.
 */
#include "import/xls/FormatDigits.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace varnello::xls {

namespace {

// N must be below 20, the size of kTenToTheU; each instance divides by its own compile-time
// constant.
template <size_t N>
uint64_t divideBy(uint64_t value, uint64_t& remainder) {
    remainder = value % kTenToTheU[N];
    return value / kTenToTheU[N];
}

using Division = uint64_t (*)(uint64_t, uint64_t&);

// Expands to one pointer per N, in order, so that element n of the array calls divideBy<n>.
template <size_t... N>
constexpr std::array<Division, sizeof...(N)> divisions(std::index_sequence<N...>) {
    return {divideBy<N>...};
}

// One division per power of ten, each by a constant, which becomes a multiplication.
constexpr auto kDivisions = divisions(std::make_index_sequence<20>{});

// Digits above the width are dropped: for value 12345 and width 3, the pair 45 is written, then
// '0' + 3, giving "345".
template <typename Unsigned>
char* writePairsBackwards(char* end, Unsigned value, int width) {
    for (; width >= 2; width -= 2) {
        const size_t pair = static_cast<size_t>(value % 100) * 2;
        value /= 100;
        *--end = kDigitPairs[pair + 1];
        *--end = kDigitPairs[pair];
    }
    if (width == 1) *--end = static_cast<char>('0' + value % 10);
    return end;
}

}  // namespace

// n must be 0 to 19; nothing checks the index.
uint64_t divideByPowerOfTen(uint64_t value, int n, uint64_t& remainder) {
    return kDivisions[static_cast<size_t>(n)](value, remainder);
}

// Scientific notation with 14 decimals gives 15 significant digits. For 1234.5 the text is
// "1.23450000000000e+03": the digits become "12345" once trailing zeros go, and the exponent 3
// gives point 4. Zero keeps empty digits and point 0.
Digits significantDigits(double value) {
    Digits d;
    if (value == 0) return d;
    char buf[40];
    const auto result =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    const std::string_view text(buf, static_cast<size_t>(result.ptr - buf));
    const size_t e = text.find('e');
    if (e == std::string_view::npos || e + 1 >= text.size()) return d;  // not finite
    d.digits.reserve(15);
    for (size_t i = 0; i < e; ++i) {
        if (text[i] != '.') d.digits += text[i];
    }
    int exponent = 0;
    // from_chars takes no leading plus, so the parse starts after one.
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exponent);
    d.point = exponent + 1;
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

uint64_t powerOfTen(int n) {
    return kTenToTheU[n];
}

char* writeDigitsBackwards(char* end, uint64_t value, int width) {
    // Decimals mostly fit 32 bits, whose divisions are cheaper.
    if (value <= UINT32_MAX) return writePairsBackwards(end, static_cast<uint32_t>(value), width);
    return writePairsBackwards(end, value, width);
}

bool fifteenDigits(double value, uint64_t& digits, int& point) {
    if (!(value >= 1e-8 && value < 1e15)) return false;
    // value = m x 2^binary with 0.5 <= m < 1, so floor(binary x log10 2) is the decimal
    // exponent or one more.
    const int binary = static_cast<int>((std::bit_cast<uint64_t>(value) >> 52) & 0x7FF) - 1022;
    // 78913 / 2^18 approximates log10 2.
    int exponent = (binary * 78913) >> 18;
    if (exponent > 14) exponent = 14;
    // One too many when the first product falls short; chosen without a branch, since the
    // values of a column often straddle a power of ten.
    exponent -= static_cast<int>(value * kTenToThe[14 - exponent] < 1e14 && exponent > -8);
    const double scaled = value * kTenToThe[14 - exponent];
    if (!(scaled >= 1e14 && scaled <= 1e15)) return false;
    // One rounding of the exact product, so the error is at most half a unit of the last
    // place; near a tie the exact digits decide.
    const double whole = std::floor(scaled);
    const double part = scaled - whole;
    // Within rounding error of a half, the one product cannot choose the digit.
    if (std::fabs(part - 0.5) <= scaled * 0x1p-52) return false;
    digits = static_cast<uint64_t>(whole) + (part > 0.5 ? 1 : 0);
    // Rounding 999999999999999.5 up reaches 10^15, so it becomes 10^14 one place higher.
    if (digits == kTenToTheU[15]) {
        digits = kTenToTheU[14];
        ++exponent;
    }
    point = exponent + 1;
    return true;
}

// With digits 123450000000000, point 4 and 2 decimals, dropped is 9 and units is 123450, which is
// 1234.50. From dropped 16 on, the digits lie below half a unit, so they round to 0.
bool roundFifteen(uint64_t digits, int point, int decimals, uint64_t& units) {
    const int dropped = 15 - point - decimals;  // digits below the shown place
    if (dropped <= 0) {
        // 10^15 x 10^4 = 10^19, which stays below 2^64.
        if (dropped < -4) return false;  // 10^15 x 10^4 still fits
        units = digits * kTenToTheU[-dropped];
    } else if (dropped > 15) {
        units = 0;
    } else {
        uint64_t rest = 0;
        units = divideByPowerOfTen(digits, dropped, rest);
        units += rest >= kTenToTheU[dropped] / 2 ? 1 : 0;
    }
    return true;
}

Rounded roundValue(double value, int decimals) {
    uint64_t digits = 0, units = 0;
    int point = 0;
    if (value == 0 || decimals < 0 || decimals > 19 || !fifteenDigits(value, digits, point) ||
        !roundFifteen(digits, point, decimals, units)) {
        return roundDigits(significantDigits(value), decimals);
    }
    Rounded r;
    const uint64_t scale = powerOfTen(decimals);
    char buf[24];
    // The whole part is written only when it is nonzero, so intDigits stays empty for 0.
    if (const uint64_t whole = units / scale; whole != 0) {
        r.intDigits.assign(buf, std::to_chars(buf, buf + sizeof buf, whole).ptr);
    }
    char* end = std::to_chars(buf, buf + sizeof buf, units % scale).ptr;
    const size_t len = static_cast<size_t>(end - buf);
    // Leading zeros of the fraction: units 5 with 3 decimals gives "005". With 0 decimals this
    // pads nothing and appends nothing.
    r.fracDigits.assign(static_cast<size_t>(decimals) - std::min<size_t>(len, decimals), '0');
    if (decimals > 0) r.fracDigits.append(buf, end);
    return r;
}

Rounded roundDigits(Digits d, int decimals) {
    Rounded r;
    const int keep = d.point + decimals;
    // Here the value lies below half the last shown place and shows as zeros. Keep 0 still rounds:
    // 0.006 at 2 decimals inserts '1' at point -1, giving "01".
    if (keep < 0 || d.digits.empty()) {
        r.fracDigits.assign(static_cast<size_t>(decimals), '0');
        return r;
    }
    if (static_cast<size_t>(keep) < d.digits.size()) {
        const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
        d.digits.resize(static_cast<size_t>(keep));
        if (up) {
            int i = keep - 1;
            // A carry turns trailing 9s to 0; past the first digit it adds a new leading 1.
            while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
                d.digits[static_cast<size_t>(i)] = '0';
                --i;
            }
            if (i >= 0) {
                ++d.digits[static_cast<size_t>(i)];
            } else {
                d.digits.insert(d.digits.begin(), '1');
                ++d.point;
            }
        }
    }
    // All digits: the whole part, then the decimals.
    std::string all;
    // A negative point means zeros between the decimal point and the first digit.
    if (d.point < 0) all.assign(static_cast<size_t>(-d.point), '0');
    all += d.digits;
    const size_t intLen = static_cast<size_t>(std::max(d.point, 0));
    const size_t total = intLen + static_cast<size_t>(decimals);
    if (all.size() < total) all.append(total - all.size(), '0');
    if (d.point < 0) {
        r.fracDigits = all.substr(0, static_cast<size_t>(decimals));
    } else {
        r.intDigits = all.substr(0, intLen);
        r.fracDigits = all.substr(intLen, static_cast<size_t>(decimals));
    }
    const size_t firstNonZero = r.intDigits.find_first_not_of('0');
    r.intDigits.erase(0, firstNonZero == std::string::npos ? r.intDigits.size() : firstNonZero);
    return r;
}

// Exponent -5 with minDigits 2 appends "-05".
void appendExponent(int exponent, bool plus, int minDigits, std::string& out) {
    if (exponent < 0) {
        out += '-';
    } else if (plus) {
        out += '+';
    }
    char buf[16];
    const auto end = std::to_chars(buf, buf + sizeof buf, std::abs(exponent)).ptr;
    const int len = static_cast<int>(end - buf);
    if (len < minDigits) out.append(static_cast<size_t>(minDigits - len), '0');
    out.append(buf, end);
}

void appendPadded(int64_t value, int width, std::string& out) {
    // Digits from the right into a buffer, then one append: dates and decimals call this for
    // most cells shown.
    char buf[48];
    char* end = buf + sizeof buf;
    char* p = end;
    // Negating as unsigned keeps INT64_MIN in range.
    uint64_t rest = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        *--p = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    // A width beyond the buffer is padded by zeros appended before the digits. For -42 at width 4
    // the output is "-0042".
    const int limit = std::min(width, static_cast<int>(sizeof buf) - 1);
    while (end - p < limit)
        *--p = '0';
    if (value < 0) out += '-';
    if (width > limit) out.append(static_cast<size_t>(width - limit), '0');
    out.append(p, end);
}

}  // namespace varnello::xls
