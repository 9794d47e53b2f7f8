/*
 * Tests serialDayToDate, which turns a serial day of the 1900 system into a DateTimeValue and
 * throws Error for serials outside years 1 to 9999. Each table case gives the serial, the civil
 * date that civilFromDays reads from the result, and the result itself. Below 60 the result is the
 * serial plus one, and from 60 on it equals the serial, so 59 and 60 both end on 28 February 1900.
 * A sweep over plus and minus 23 million checks that rule, or the failure, for each sampled
 * serial.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "common/DateTimeValue.h"
#include "common/Error.h"
#include "import/DateRoutines.h"

namespace varnello {
namespace {

// One table row. The value counts days with 0 as 30 December 1899, so serial 1 expects 2, which is
// 1 January 1900.
struct SerialCase {
    const char* name;
    int32_t serial;
    CivilDate date;
    double value;
};

// Names the case in test listings.
void PrintTo(const SerialCase& c, std::ostream* os) {
    *os << c.name;
}

class SerialDays : public testing::TestWithParam<SerialCase> {};

TEST_P(SerialDays, GiveTheDateOfThe1900System) {
    const SerialCase& c = GetParam();
    const DateTimeValue value = serialDayToDate(c.serial);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(civilFromDays(static_cast<int64_t>(value)), c.date);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SerialDays,
    testing::Values(SerialCase{"FirstDay", -693594, {1, 1, 1}, -693593},
                    SerialCase{"MinusOneIsTheOrigin", -1, {1899, 12, 30}, 0},
                    SerialCase{"Zero", 0, {1899, 12, 31}, 1}, SerialCase{"One", 1, {1900, 1, 1}, 2},
                    SerialCase{"FiftyNine", 59, {1900, 2, 28}, 60},
                    SerialCase{"SixtyIsTheMissingLeapDay", 60, {1900, 2, 28}, 60},
                    SerialCase{"SixtyOne", 61, {1900, 3, 1}, 61},
                    SerialCase{"Y2000", 36526, {2000, 1, 1}, 36526},
                    SerialCase{"Y2008", 39448, {2008, 1, 1}, 39448},
                    SerialCase{"Y2025", 45658, {2025, 1, 1}, 45658},
                    SerialCase{"LastDay", 2958465, {9999, 12, 31}, 2958465}),
    [](const testing::TestParamInfo<SerialCase>& info) { return info.param.name; });

TEST(SerialDayToDate, OutsideYears1To9999FailsWithTheDateEncodeError) {
    // The list holds the first serial past each end, far values on both sides, and the limits of
    // int32_t.
    for (int32_t serial : {2958466, -693595, 20'000'000, -20'000'000, 23'000'001, -23'000'001,
                           INT32_MAX, INT32_MIN}) {
        try {
            serialDayToDate(serial);
            ADD_FAILURE() << "serial " << serial << " converted";
        } catch (const Error& error) {
            EXPECT_STREQ(error.what(), "Invalid argument to date encode") << serial;
        }
    }
}

// Far below zero, a year cut to 16 bits would wrap back into 1 to 9999 (about -21 to -23
// million) and give a wrong date; every such serial must fail instead.
TEST(SerialDayToDate, EverySerialIsItsDayOrFails) {
    // Steps of 997 cover the valid range and the band far below zero in about 46,000 calls.
    for (int64_t serial = -23'000'000; serial <= 23'000'000; serial += 997) {
        const auto s = static_cast<int32_t>(serial);
        const bool valid = s >= -693594 && s <= 2958465;
        if (!valid) {
            EXPECT_THROW(serialDayToDate(s), Error) << s;
            continue;
        }
        EXPECT_EQ(serialDayToDate(s), s < 60 ? s + 1 : s) << s;
    }
}

}  // namespace
}  // namespace varnello
