/*
 * Checks the ISO date text reader and writer. parseIsoDateTime takes a date with an optional time
 * of minutes, seconds and up to three fraction digits, and records whether a time was given.
 * rangeStart and rangeEnd widen a date alone to cover its whole day.
 */
#include "common/IsoDateText.h"

#include <gtest/gtest.h>

#include "common/DateTimeValue.h"

namespace varnello {
namespace {

TEST(IsoDateText, ReadsADateWithOrWithoutATime) {
    struct Case {
        const char* text;
        const char* iso;
        bool hasTime;
    };
    // Fraction digits are padded on the right to milliseconds, so ".7" becomes 700. A missing time
    // or missing seconds count as zero.
    for (const Case& c : {Case{"2021-05-01", "2021-05-01T00:00:00.000", false},
                          Case{"2021-05-01T12:00", "2021-05-01T12:00:00.000", true},
                          Case{"2021-05-01T12:34:56", "2021-05-01T12:34:56.000", true},
                          Case{"2021-05-01T12:34:56.7", "2021-05-01T12:34:56.700", true},
                          Case{"2024-02-29T23:59:59.999", "2024-02-29T23:59:59.999", true}}) {
        SCOPED_TRACE(c.text);
        const auto value = parseIsoDateTime(c.text);
        ASSERT_TRUE(value);
        EXPECT_EQ(formatIsoMilliseconds(value->milliseconds), c.iso);
        EXPECT_EQ(value->hasTime, c.hasTime);
    }
}

TEST(IsoDateText, RefusesWhatIsNoDateTime) {
    // These are refused: a one-digit month, 29 February in a common year, a dangling T or dot,
    // hour 24, minute 60, four fraction digits, a blank in place of T, year zero and a zone
    // suffix.
    for (const char* text : {"", "2021-5-01", "2021-02-29", "2021-05-01T", "2021-05-01T24:00",
                             "2021-05-01T12:60", "2021-05-01T12:00:00.1234", "2021-05-01 12:00",
                             "0000-01-01", "2021-05-01T12:00Z", "2021-05-01T12:00:00."}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseIsoDateTime(text));
    }
}

TEST(IsoDateText, ADateAloneCoversItsWholeDayInARange) {
    const auto day = *parseIsoDateTime("2021-05-01");
    EXPECT_EQ(formatIsoMilliseconds(rangeStart(day)), "2021-05-01T00:00:00.000");
    EXPECT_EQ(formatIsoMilliseconds(rangeEnd(day)), "2021-05-01T23:59:59.999");
    const auto noon = *parseIsoDateTime("2021-05-01T12:00");
    // When a time is given, the range end is that instant itself, not the end of its day.
    EXPECT_EQ(rangeEnd(noon), noon.milliseconds);
}

}  // namespace
}  // namespace varnello
