/*
 * Checks the day-number calendar, in which day 0 is 1899-12-30, against fixed dates and an
 * exhaustive round trip over years 1 to 9999. It then checks that encodeDate rejects impossible
 * dates. Last come the millisecond conversions of values that hold days with the time as a
 * fraction of a day: rounding, ISO formatting, and joining a day with a time of day.
 */
#include "common/DateTimeValue.h"

#include <gtest/gtest.h>

#include <ostream>

#include "common/Error.h"

namespace varnello {
namespace {

struct DateCase {
    int year, month, day;
    int64_t days;
};

// Names the case in test listings.
void PrintTo(const DateCase& c, std::ostream* os) {
    *os << c.year << '-' << c.month << '-' << c.day;
}

class CalendarDays : public testing::TestWithParam<DateCase> {};

TEST_P(CalendarDays, MapsDateToDaysAndBack) {
    const DateCase& c = GetParam();
    EXPECT_EQ(daysFromCivil(c.year, c.month, c.day), c.days);
    EXPECT_EQ(civilFromDays(c.days), (CivilDate{c.year, c.month, c.day}));
}

// 1900-01-01 is day 2 and 1900-03-01 is day 61, leaving room for 28 February days only, so this
// calendar has no 1900-02-29.
INSTANTIATE_TEST_SUITE_P(Dates, CalendarDays,
                         testing::Values(DateCase{1899, 12, 30, 0}, DateCase{1899, 12, 29, -1},
                                         DateCase{1900, 1, 1, 2}, DateCase{1900, 3, 1, 61},
                                         DateCase{2000, 1, 1, 36526}, DateCase{2002, 2, 19, 37306},
                                         DateCase{1, 1, 1, -693593},
                                         DateCase{9999, 12, 31, 2958465}));

TEST(CalendarDays, EveryDayOfTheCalendarRoundTrips) {
    // Walks every day from 0001-01-01 to 9999-12-31, the bounds given in the cases above.
    for (int64_t day = -693593; day <= 2958465; ++day) {
        const CivilDate date = civilFromDays(day);
        ASSERT_EQ(daysFromCivil(date.year, date.month, date.day), day);
        ASSERT_TRUE(isValidDate(date.year, date.month, date.day));
    }
}

TEST(EncodeDate, RejectsDatesOutsideTheCalendar) {
    for (auto [y, m, d] : {std::tuple{0, 12, 31},
                           {10000, 1, 1},
                           {1900, 2, 29},
                           {2001, 13, 1},
                           {2001, 4, 31},
                           {2001, 1, 0}}) {
        try {
            encodeDate(y, m, d);
            ADD_FAILURE() << y << "-" << m << "-" << d;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "Invalid argument to date encode");
        }
    }
    // 2000 is a leap year, so its February 29 is accepted and encodes to day 36585.
    EXPECT_EQ(encodeDate(2000, 2, 29), 36585.0);
}

TEST(Milliseconds, RoundToNearestWithHalvesToEven) {
    const double noon = 37306.5;
    // 0.4 ms past noon rounds down to 43,200,000, and 0.6 ms rounds up to 43,200,001.
    EXPECT_EQ(toMilliseconds(noon + 0.0004 / 86400.0) % kMillisecondsPerDay, 43'200'000);
    EXPECT_EQ(toMilliseconds(noon + 0.0006 / 86400.0) % kMillisecondsPerDay, 43'200'001);
    // 0.5 ms and 1.5 ms after the origin are exact halves.
    EXPECT_EQ(toMilliseconds(0.5 / 86'400'000.0 * 1.0), 0);
    EXPECT_EQ(toMilliseconds(1.5 / 86'400'000.0), 2);
    EXPECT_THROW(toMilliseconds(std::numeric_limits<double>::infinity()), Error);
}

TEST(Milliseconds, FormatFollowsTheValueConvention) {
    // Day 37307 is 2002-02-20, and the fraction is 22:32:46.
    EXPECT_EQ(formatIsoMilliseconds(toMilliseconds(37307.0 + (22 * 3600 + 32 * 60 + 46) / 86400.0)),
              "2002-02-20T22:32:46.000");
    // Before the origin the fraction counts forward from midnight of the day.
    EXPECT_EQ(formatIsoMilliseconds(toMilliseconds(-1.25)), "1899-12-29T06:00:00.000");
    // Day -1 joined with 21,600,000 ms (06:00) must equal the same instant written as -1.25.
    EXPECT_EQ(joinDayAndTime(-1, 21'600'000), toMilliseconds(-1.25));
}

}  // namespace
}  // namespace varnello
