/*
 * Tests the text conversions of packet values: floats are written with 16 significant digits and a
 * chosen decimal separator, and date-times as compact calendar text. Integers, floats and
 * date-times are also parsed leniently, and the parse gives nullopt when no value can be read.
 * floatText and dateTimeText format into a stack buffer of kMaxValueText chars, and at builds the
 * milliseconds of a calendar moment for the expected values.
 */
#include "datastore/packet/PacketValues.h"

#include <gtest/gtest.h>

#include <string>

#include "common/DateTimeValue.h"

namespace varnello {
namespace {

std::string floatText(double value, char separator = '.') {
    char buffer[kMaxValueText];
    return std::string(buffer, formatFloatText(buffer, value, separator));
}

std::string dateTimeText(int64_t ms) {
    char buffer[kMaxValueText];
    return std::string(buffer, formatDateTimeText(buffer, ms));
}

int64_t at(int year, int month, int day, int64_t msOfDay = 0) {
    return joinDayAndTime(daysFromCivil(year, month, day), msOfDay);
}

TEST(PacketValues, FloatsAreWrittenWith16SignificantDigits) {
    struct Case {
        double value;
        char separator;
        const char* text;
    } cases[] = {
        {0.973619, '.', "0.973619"},
        {0.973619, ',', "0,973619"},
        {0.1 + 0.2, '.', "0.3"},  // 17 digits needed for the exact double, 16 written
        {1.0 / 3, '.', "0.3333333333333333"},
        {2.0, '.', "2"},
        {-2.5, '.', "-2.5"},
        {0.0001, '.', "0.0001"},
        {1e-5, '.', "1e-05"},
        {1.5e-7, ',', "1,5e-07"},
        {1e15, '.', "1000000000000000"},
        {1e16, '.', "1e+16"},
        {12345678901234567.0, '.', "1.234567890123457e+16"},
    };
    // In these cases the exponent form starts below 1e-4 and at 1e16, and trailing zeros are
    // dropped, so 2.0 is written as "2".
    for (const Case& c : cases)
        EXPECT_EQ(floatText(c.value, c.separator), c.text) << c.text;
}

TEST(PacketValues, DateTimesAreWrittenAsCalendarText) {
    // Midnight is written as the date alone; otherwise a "T" and then hours, minutes, seconds and
    // three millisecond digits follow, with no separator before the milliseconds.
    EXPECT_EQ(dateTimeText(at(2002, 2, 19)), "20020219");
    // 81,166,000 ms is 22 h (79,200,000) plus 32 min (1,920,000) plus 46 s (46,000), which gives
    // 22:32:46000.
    EXPECT_EQ(dateTimeText(at(2002, 2, 20, 81'166'000)), "20020220T22:32:46000");
    EXPECT_EQ(dateTimeText(at(2003, 3, 1, 29'103'007)), "20030301T08:05:03007");
    EXPECT_EQ(dateTimeText(at(1800, 6, 15, 21'600'000)), "18000615T06:00:00000");
    // Year 1 still takes four digits.
    EXPECT_EQ(dateTimeText(at(1, 1, 1)), "00010101");
}

TEST(PacketValues, IntegersReadLeniently) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    } cases[] = {
        {"12", 12},
        {"123456789", 123456789},
        {"2147483647", INT32_MAX},
        {"2147483648", std::nullopt},
        {"  -5", -5},
        {"+7", 7},
        {"12abc", 12},
        {"#5", 0},  // a digit but no number at the start
        {"-2147483648", INT32_MIN},
        {"abc", std::nullopt},
        {"x5", std::nullopt},  // a letter before the first digit
        {"", std::nullopt},
        {"-", std::nullopt},
        {"99999999999", std::nullopt},  // beyond 32 bits: null, not a wrapped value
    };
    // Leading spaces and a sign are skipped and reading stops at the first non-digit; a number
    // outside the int32 range gives null rather than a wrapped value.
    for (const Case& c : cases)
        EXPECT_EQ(parseIntegerText(c.text), c.value) << '"' << c.text << '"';
}

TEST(PacketValues, FloatsReadWithEitherDecimalSeparator) {
    struct Case {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"0.973619", 0.973619},
        {"0,973619", 0.973619},
        {"-,5", -0.5},
        {"1e-05", 1e-5},
        {"1,5E+3", 1500.0},
        {"2.5e", 2.5},
        {" 7x", 7.0},
        {"0.1234567890123457", 0.1234567890123457},
        {"0.30000000000000004", 0.1 + 0.2},        // 17 digits: beyond a double's exact mantissa
        {"9007199254740992", 9007199254740992.0},  // 2^53, the largest mantissa read at once
        {"9007199254740993", 9007199254740992.0},  // rounds to even
        {"123456789012345678901", 123456789012345678901.0},
        {"5.", 5.0},
        {"nan", std::nullopt},
        {"", std::nullopt},
        {"1e999", std::nullopt},
    };
    // Both '.' and ',' work as the decimal separator, an exponent with no digits is ignored, and
    // "nan" or an exponent that overflows gives null.
    for (const Case& c : cases)
        EXPECT_EQ(parseFloatText(c.text), c.value) << '"' << c.text << '"';
}

TEST(PacketValues, DateTimesReadLeniently) {
    struct Case {
        const char* text;
        std::optional<int64_t> value;
    } cases[] = {
        {"20020220T22:32:46000", at(2002, 2, 20, 81'166'000)},
        {"2002-02-20", at(2002, 2, 20)},
        {"20020220T22:32:46", at(2002, 2, 20, 81'166'000)},  // seconds right-padded
        {"20020220T22:32:4", at(2002, 2, 20, 81'160'000)},
        {"20020220T08:05:03007", at(2002, 2, 20, 29'103'007)},
        {"18991229T06:00:00000", toMilliseconds(-1.25)},
        {"20020220T24:00:00000", at(2002, 2, 20)},  // out-of-range times give midnight
        {"20020220T22:60:00000", at(2002, 2, 20)},
        {"20020220T22:32:60000", at(2002, 2, 20)},
        {"20021320", std::nullopt},  // month 13
        {"20020232", std::nullopt},  // day 32
        {"20020000", std::nullopt},
        {"00000220", std::nullopt},  // year 0
        {"00010101", at(1, 1, 1)},
        {"99991231T23:59:59999", at(9999, 12, 31, 86'399'999)},
        {"2002022", std::nullopt},
        {"", std::nullopt},
    };
    // Dashes in the date are accepted, and missing second digits are padded on the right (":4" is
    // 40 s, giving 81,160,000). An out-of-range hour, minute or second falls back to midnight of
    // that day, while an impossible date or year 0 gives null.
    for (const Case& c : cases)
        EXPECT_EQ(parseDateTimeText(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace varnello
