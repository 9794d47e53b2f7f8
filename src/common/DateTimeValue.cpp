/*
 * Converts between calendar dates, day counts from 30 December 1899 and millisecond values, and
 * formats milliseconds as ISO text. Day counts come from the civil-date algorithm shifted by
 * kOriginFromEpoch. Millisecond values are split and joined by the sign convention of
 * joinDayAndTime, which civilFromMilliseconds undoes, so the two must change together.
 */
#include "common/DateTimeValue.h"

#include <cmath>
#include <cstdio>

#include "common/Error.h"

namespace varnello {

namespace {
// Days from 1 March of year 0 (the epoch of the civil-date algorithm) to 30 December 1899.
constexpr int64_t kOriginFromEpoch = 693899;
// Far beyond 1 January 0001 and 31 December 9999, but well inside int64 milliseconds.
constexpr double kMaxAbsDays = 1.0e9;
}  // namespace

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    // An out-of-range month gives 0, so isValidDate fails because day is at least 1.
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

bool isValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(year, month);
}

// Howard Hinnant's days_from_civil, shifted to the 1899-12-30 origin.
int64_t daysFromCivil(int year, int month, int day) {
    // Years are counted from March so that the leap day comes last: for 15 February 2000, y is
    // 1999.
    const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
    // Floors the division for negative years: y = -1 gives era -1, not 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t mp = (month + 9) % 12;
    // mp runs from 0 for March to 11 for February, and (153*mp+2)/5 counts the days before that
    // month. For April, mp = 1 gives 31.
    const int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - kOriginFromEpoch;
}

CivilDate civilFromDays(int64_t days) {
    // Inverse of daysFromCivil: shifts back to the March-based epoch and splits into 400-year eras
    // of 146097 days. The yoe formula removes leap days to get the year within the era.
    const int64_t z = days + kOriginFromEpoch;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February (mp 10 and 11) belong to the next calendar year, hence the +1.
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

std::optional<DateTimeValue> tryEncodeDate(int year, int month, int day) {
    if (!isValidDate(year, month, day)) return std::nullopt;
    // A whole day with no fraction: 1 January 1900 encodes as 2.0.
    return static_cast<double>(daysFromCivil(year, month, day));
}

DateTimeValue encodeDate(int year, int month, int day) {
    if (auto value = tryEncodeDate(year, month, day)) return *value;
    throw Error("Invalid argument to date encode");
}

int64_t toMilliseconds(DateTimeValue value) {
    // The bound keeps value times kMillisecondsPerDay (at most 8.64e16) well inside int64, so the
    // cast below is defined.
    if (!std::isfinite(value) || std::fabs(value) > kMaxAbsDays) {
        throw Error("Invalid date-time value");
    }
    // In the default rounding mode halves go to even: 0.5 ms gives 0, and 1.5 ms gives 2.
    return static_cast<int64_t>(std::nearbyint(value * static_cast<double>(kMillisecondsPerDay)));
}

int64_t joinDayAndTime(int64_t day, int64_t msOfDay) {
    const int64_t base = day * kMillisecondsPerDay;
    // Day -1 with 6 hours gives -86,400,000 - 21,600,000 = -108,000,000 ms, which is -1.25 days.
    return day < 0 ? base - msOfDay : base + msOfDay;
}

CivilDateTime civilFromMilliseconds(int64_t ms) {
    const int64_t day = ms / kMillisecondsPerDay;
    // Division truncates toward zero and the remainder keeps the sign of ms. So -108,000,000 gives
    // day -1 and a remainder of -21,600,000, which becomes 06:00.
    int64_t rest = ms % kMillisecondsPerDay;
    if (rest < 0) rest = -rest;
    CivilDateTime out;
    out.date = civilFromDays(day);
    out.hour = static_cast<int>(rest / 3'600'000);
    out.minute = static_cast<int>(rest / 60'000 % 60);
    out.second = static_cast<int>(rest / 1000 % 60);
    out.millisecond = static_cast<int>(rest % 1000);
    return out;
}

std::string formatIsoMilliseconds(int64_t ms) {
    const CivilDateTime t = civilFromMilliseconds(ms);
    char buffer[48];
    // Years outside 1 to 9999 print wider than four digits. The buffer leaves room for that, and
    // snprintf truncates anything longer.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", t.date.year,
                  t.date.month, t.date.day, t.hour, t.minute, t.second, t.millisecond);
    return buffer;
}

}  // namespace varnello
