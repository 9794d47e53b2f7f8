#pragma once

// Serial day values of a workbook as calendar dates and times of day, for the date sections of
// number formats. Inline: every date cell shown passes through it.

#include <cstdint>
#include <optional>

#include "common/DateTimeValue.h"
#include "import/xls/FormatDigits.h"

namespace varnello::xls {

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
inline std::optional<DateParts> datePartsOf(double value, int subSecondDigits, bool date1904,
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

}  // namespace varnello::xls
