#include "import/DateRoutines.h"

#include "common/Error.h"

namespace varnello {

namespace {
// Far enough out that every year is already outside 1 to 9999, and near enough that no step
// below overflows 32 bits.
constexpr int32_t kSerialLimit = 23'000'000;
}  // namespace

// The Fliegel-Van Flandern conversion of a Julian day number (serial + 2415019) to a
// Gregorian date, in 32-bit integers with divisions truncating toward zero.
DateTimeValue serialDayToDate(int32_t serial) {
    if (serial < -kSerialLimit || serial > kSerialLimit) {
        throw Error("Invalid argument to date encode");
    }
    int32_t s = serial;
    if (s < 60) s = s + 1;
    int32_t l = s + 2483588;
    const int32_t n = (4 * l) / 146097;
    l = l - (146097 * n + 3) / 4;
    const int32_t i = (4000 * (l + 1)) / 1461001;
    l = l - (1461 * i) / 4 + 31;
    const int32_t j = (80 * l) / 2447;
    const int32_t d = l - (2447 * j) / 80;
    const int32_t k = j / 11;
    const int32_t m = j + 2 - 12 * k;
    const int32_t y = 100 * (n - 49) + i + k;
    // The year is checked whole: cut to 16 bits, a year far outside the calendar could
    // wrap around into it and give a wrong date instead of the error.
    return encodeDate(y, m, d);
}

}  // namespace varnello
