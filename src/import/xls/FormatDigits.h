#pragma once

// Decimal digit arithmetic of the number formats: the digits of a double as a spreadsheet
// shows them, rounded at a decimal place, and padded integers.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace varnello::xls {

// Powers of ten that doubles and 64-bit integers hold exactly.
inline constexpr double kTenToThe[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline constexpr uint64_t kTenToTheU[] = {1ull,
                                          10ull,
                                          100ull,
                                          1000ull,
                                          10000ull,
                                          100000ull,
                                          1000000ull,
                                          10000000ull,
                                          100000000ull,
                                          1000000000ull,
                                          10000000000ull,
                                          100000000000ull,
                                          1000000000000ull,
                                          10000000000000ull,
                                          100000000000000ull,
                                          1000000000000000ull,
                                          10000000000000000ull,
                                          100000000000000000ull,
                                          1000000000000000000ull,
                                          10000000000000000000ull};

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

// The 15 significant digits of a finite value above 0 as one integer: value is about
// digits x 10^(point - 15), 10^14 <= digits < 10^15. Found with one exact power of ten and
// one multiplication; false where that cannot be certain (values below 10^-8 or from 10^15
// up, and values within rounding error of a tie at the 15th digit): significantDigits then.
bool fifteenDigits(double value, uint64_t& digits, int& point);

// 10^(k - 5) for k = 0..16, as the doubles nearest them: the bounds of digitsBeforePoint.
inline constexpr double kPointBounds[] = {1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1,  1e2, 1e3,
                                          1e4,  1e5,  1e6,  1e7,  1e8,  1e9, 1e10, 1e11};

// The digits of 10^-5 <= value < 10^11 before its decimal point: 1 to 11, or 0 and less below
// 1 (down to -4), the place of its first digit. From the binary exponent and one comparison,
// without branches: the values of a column often straddle a power of ten.
inline int digitsBeforePoint(double value) {
    // floor(log2 value) x log10 2, rounded down, is floor(log10 value) or one less.
    const int binary = static_cast<int>((std::bit_cast<uint64_t>(value) >> 52) & 0x7FF) - 1023;
    const int low = (binary * 78913) >> 18;  // -6 to 10
    const int exponent = low + (value >= kPointBounds[std::clamp(low + 6, 0, 16)] ? 1 : 0);
    return std::clamp(exponent + 1, -4, 11);
}

// 0.5 - 0.5 x 10^-k: the fraction of a unit from which it rounds up when the value is first
// rounded to k digits below the unit.
inline constexpr auto kRoundsUpFrom = [] {
    std::array<double, 23> from{};
    for (size_t k = 0; k < from.size(); ++k)
        from[k] = 0.5 - 0.5 / kTenToThe[k];
    return from;
}();

// A value 10^-5 <= value < 10^11 with `point` digits before its decimal point, rounded at
// `decimals` places as rounding to 15 significant digits and then half away from zero there
// gives it, in one rounding: the units of 10^-decimals. False where that cannot be certain:
// where the 15 digits end at the place or above it, where the product is too large to keep its
// fraction, and where the fraction of a unit lies within rounding error (2^-51 of the product,
// four times the error of the one rounding) of the point where the two roundings carry. The
// 15 digits decide there. Near a whole number of units both roundings give the same units.
inline bool roundAtPlace(double value, int point, int decimals, uint64_t& units) {
    const int below = 15 - point - decimals;  // places of the 15 digits under the shown one
    if (below < 1 || decimals > 22) return false;
    const double scaled = value * kTenToThe[decimals];
    if (!(scaled < 0x1p50)) return false;
    const auto truncated = static_cast<int64_t>(scaled);
    const double part = scaled - static_cast<double>(truncated);
    const double from = kRoundsUpFrom[static_cast<size_t>(below)];
    if (std::fabs(part - from) <= scaled * 0x1p-51) return false;
    units = static_cast<uint64_t>(truncated) + (part > from ? 1 : 0);
    return true;
}

// roundAtPlace for 0 <= value < 10 and 0 <= decimals <= 9, without finding the place of the
// first digit: there the 15 significant digits end at least 5 places below the shown one, so
// they round up from 0.499995 to 0.5 of a unit at most, and away from a margin around that band
// (more than the error of the product, 2^-51 x 10^10) both roundings agree with rounding at the
// half. False inside the margin: roundAtPlace or the 15 digits decide there.
inline bool roundBelowTen(double value, int decimals, uint64_t& units) {
    const double scaled = value * kTenToThe[decimals];
    const double part = scaled - static_cast<double>(static_cast<int64_t>(scaled));
    if (part >= 0.49999 && part <= 0.500005) return false;
    // Below 2^52 units of 2^-19, so adding the half is exact.
    units = static_cast<uint64_t>(static_cast<int64_t>(scaled + 0.5));
    return true;
}

// The 15 digits of fifteenDigits rounded half away from zero at a decimal place: the whole
// number of units of 10^-decimals. False when that does not fit in 64 bits.
bool roundFifteen(uint64_t digits, int point, int decimals, uint64_t& units);

// roundDigits(significantDigits(value), decimals) for a finite value >= 0, through
// fifteenDigits where it can.
Rounded roundValue(double value, int decimals);

// 10^n for 0 <= n <= 19, the powers of ten that 64 bits hold.
uint64_t powerOfTen(int n);

// value / 10^n, with value % 10^n in remainder, for 0 <= n <= 19.
uint64_t divideByPowerOfTen(uint64_t value, int n, uint64_t& remainder);

// A value of General's plain notation, 10^-5 <= value < 10^11, rounded to its shown place (10
// significant digits, 9 decimals below 1, none from 10^10 up) by roundAtPlace: its decimals,
// whole part and decimals as units of 10^-decimals. False where roundAtPlace cannot be certain.
inline bool generalParts(double value, int& decimals, uint64_t& whole, uint64_t& frac) {
    const int point = digitsBeforePoint(value);
    decimals = std::max(10 - std::max(point, 1), 0);
    uint64_t units = 0;
    if (!roundAtPlace(value, point, decimals, units)) return false;
    whole = divideByPowerOfTen(units, decimals, frac);
    return true;
}

// Writes value % 10^width as exactly width digits, with leading zeros, from the right of end;
// returns where they begin.
char* writeDigitsBackwards(char* end, uint64_t value, int width);

// "00" to "99", two characters each.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes a value below 100 as two digits at out; returns the end.
inline char* writeTwoDigits(char* out, unsigned value) {
    out[0] = kDigitPairs[value * 2];
    out[1] = kDigitPairs[value * 2 + 1];
    return out + 2;
}

// 0 to 99 as the two bytes of a 16-bit integer, the tens digit in the lower byte: digit values,
// not characters.
inline constexpr auto kPairDigitBytes = [] {
    std::array<uint16_t, 100> pairs{};
    for (unsigned i = 0; i < pairs.size(); ++i)
        pairs[i] = static_cast<uint16_t>(i / 10 | i % 10 << 8);
    return pairs;
}();

// The last 8 digits of x as the bytes of one integer, the first of them in the lowest byte.
// Each pair comes from x by divisions by constants and a look-up of its own, so that none waits
// for another.
inline uint64_t lowEightDigitBytes(uint32_t x) {
    return kPairDigitBytes[x / 1000000 % 100] |
           static_cast<uint64_t>(kPairDigitBytes[x / 10000 % 100]) << 16 |
           static_cast<uint64_t>(kPairDigitBytes[x / 100 % 100]) << 32 |
           static_cast<uint64_t>(kPairDigitBytes[x % 100]) << 48;
}

// Writes value < 10^width, 0 <= width <= 8, as exactly `width` digits with leading zeros at
// out, in one store of 8 bytes: out must hold 8 bytes, and those past the digits are of no
// meaning. Returns the end of the digits.
inline char* writeDigitsInEight(char* out, uint32_t value, int width) {
    if constexpr (std::endian::native == std::endian::little) {
        // The leading zeros of the 8 digits are the lowest bytes; shifted out, the bytes above
        // the digits hold 0.
        if (width == 0) return out;
        const uint64_t text =
            lowEightDigitBytes(value) >> (8 * (8 - width)) | 0x3030303030303030ull;
        std::memcpy(out, &text, 8);
    } else {
        writeDigitsBackwards(out + width, value, width);
    }
    return out + width;
}

// Writes the 9 digits of a fraction 0 < nine < 10^9 without its trailing zeros at out, which
// must hold 9 bytes; returns the end.
inline char* writeNineDecimals(char* out, uint32_t nine) {
    *out = static_cast<char>('0' + nine / 100000000);
    if constexpr (std::endian::native == std::endian::little) {
        const uint64_t digits = lowEightDigitBytes(nine);
        if (digits == 0) return out + 1;
        const uint64_t text = digits | 0x3030303030303030ull;
        std::memcpy(out + 1, &text, 8);
        // The trailing zeros are the highest bytes that hold 0.
        return out + 9 - std::countl_zero(digits) / 8;
    } else {
        const uint32_t rest = nine % 100000000;
        if (rest == 0) return out + 1;
        char* end = writeDigitsBackwards(out + 9, rest, 8) + 8;
        while (end[-1] == '0')
            --end;
        return end;
    }
}

// Appends an exponent's sign (the minus, or a plus when asked) and at least minDigits digits.
void appendExponent(int exponent, bool plus, int minDigits, std::string& out);

// Appends a number with leading zeros up to a width.
void appendPadded(int64_t value, int width, std::string& out);

}  // namespace varnello::xls
