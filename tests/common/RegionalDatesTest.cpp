/*
 * Tests how date-times held as signed millisecond counts are written and read in a region's
 * formats. dateTimeText writes the short date and then the long time, leaving out the time at
 * exactly midnight. parseDateTime reads the date in the region's field order, with an optional
 * time, and refuses anything that is not a real calendar value. The helper at builds each expected
 * value from civil fields through daysFromCivil and joinDayAndTime, so every case states its
 * answer in calendar terms. A round-trip test ties the writer and the reader together for two
 * regions.
 */
#include "common/RegionalDates.h"

#include <gtest/gtest.h>

#include <optional>

namespace varnello {
namespace {

// The default formats write day/month/four-digit year and a 24-hour time, as the expected texts
// below show.
const RegionalFormats kDefault;
// The first two arguments are the decimal and group separators, followed by the short-date and
// long-time patterns.
const RegionalFormats kGerman{',', '.', "dd.MM.yyyy", "HH:mm:ss"};
// A month-first region with a two-digit year and a 12-hour time, where AP writes AM or PM.
const RegionalFormats kMonthFirst{'.', ',', "M/d/yy", "h:mm:ss AP"};

// Joins the day number of the civil date with milliseconds into that day. For example, 13:05:09
// gives ((13*60+5)*60+9)*1000 = 47,109,000.
int64_t at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
    return joinDayAndTime(daysFromCivil(year, month, day),
                          ((hour * 60 + minute) * 60 + second) * 1000 + ms);
}

TEST(DateTimeText, ShortDateThenLongTimeUnlessMidnight) {
    struct Case {
        const char* name;
        int64_t ms;
        const char* text;
        const char* germanText;
        const char* monthFirstText;
    } cases[] = {
        {"the origin", 0, "30/12/1899", "30.12.1899", "12/30/99"},
        {"a reading", at(2002, 2, 19, 13, 5, 9), "19/02/2002 13:05:09", "19.02.2002 13:05:09",
         "2/19/02 1:05:09 PM"},
        {"just after midnight", at(2004, 7, 2, 0, 0, 1), "02/07/2004 00:00:01",
         "02.07.2004 00:00:01", "7/2/04 12:00:01 AM"},
        {"milliseconds are not shown", at(2004, 7, 2, 12, 0, 0, 500), "02/07/2004 12:00:00",
         "02.07.2004 12:00:00", "7/2/04 12:00:00 PM"},
        {"before the origin", joinDayAndTime(-1, 21'600'000), "29/12/1899 06:00:00",
         "29.12.1899 06:00:00", "12/29/99 6:00:00 AM"},
        {"first day of the calendar", at(1, 1, 1), "01/01/0001", "01.01.0001", "1/1/01"},
    };
    // Each moment is checked in three regions. Millisecond 0 is 30/12/1899, and milliseconds are
    // never shown. Day -1 with 21,600,000 ms (6 hours) shows as 29/12/1899 06:00:00, so the time
    // of day counts forward even before the origin.
    for (const Case& c : cases) {
        EXPECT_EQ(dateTimeText(c.ms, kDefault), c.text) << c.name;
        EXPECT_EQ(dateTimeText(c.ms, kGerman), c.germanText) << c.name;
        EXPECT_EQ(dateTimeText(c.ms, kMonthFirst), c.monthFirstText) << c.name;
    }
}

// Quoted text is copied as it stands, and two single quotes write one quote. Lower-case ap writes
// a lower-case marker. Hour 0 in a 12-hour pattern shows as 12.
TEST(DateTimeText, QuotedTextAndLowerCaseMarker) {
    EXPECT_EQ(dateText({2004, 3, 5}, "d 'de' M, yyyy"), "5 de 3, 2004");
    EXPECT_EQ(dateText({2004, 3, 5}, "dd''MM"), "05'03");
    EXPECT_EQ(timeText(0, 5, 0, "hh:mm ap"), "12:05 am");
}

// Two-digit years fall in a window: 00 to 49 become 2000 to 2049, and 50 to 99 become 1950 to
// 1999. Three- or four-digit years are taken as written. A time alone lands on the origin day,
// 30/12/1899. 12 AM reads as midnight and 12 PM as noon.
TEST(ParseDateTime, DateInRegionalOrderAndAnOptionalTime) {
    struct Case {
        const char* name;
        const RegionalFormats& formats;
        const char* text;
        std::optional<int64_t> ms;
    } cases[] = {
        {"date", kDefault, "19/02/2002", at(2002, 2, 19)},
        {"date and time", kDefault, "19/02/2002 13:05:09", at(2002, 2, 19, 13, 5, 9)},
        {"blanks around and between", kDefault, "  19/2/2002   13:05  ", at(2002, 2, 19, 13, 5)},
        {"milliseconds", kDefault, "19/02/2002 13:05:09.25", at(2002, 2, 19, 13, 5, 9, 250)},
        {"pm", kDefault, "19/02/2002 1:05 pm", at(2002, 2, 19, 13, 5)},
        {"PM without a blank", kDefault, "19/02/2002 1:05PM", at(2002, 2, 19, 13, 5)},
        {"12 AM is midnight", kDefault, "19/02/2002 12:30 AM", at(2002, 2, 19, 0, 30)},
        {"12 PM is noon", kDefault, "19/02/2002 12:30 PM", at(2002, 2, 19, 12, 30)},
        {"time alone", kDefault, "13:05", at(1899, 12, 30, 13, 5)},
        {"any separator", kDefault, "19-02-2002", at(2002, 2, 19)},
        {"one-digit year", kDefault, "1/1/5", at(2005, 1, 1)},
        {"year 00", kDefault, "1/1/00", at(2000, 1, 1)},
        {"year 49", kDefault, "1/1/49", at(2049, 1, 1)},
        {"year 50", kDefault, "1/1/50", at(1950, 1, 1)},
        {"year 99", kDefault, "1/1/99", at(1999, 1, 1)},
        {"three-digit year as it stands", kDefault, "1/1/999", at(999, 1, 1)},
        {"four-digit year 0049", kDefault, "1/1/0049", at(49, 1, 1)},
        {"before the origin", kDefault, "29/12/1899 06:00", joinDayAndTime(-1, 21'600'000)},
        {"31 February", kDefault, "31/02/2004", std::nullopt},
        {"29 February of a common year", kDefault, "29/02/2003", std::nullopt},
        {"month 13", kDefault, "1/13/2004", std::nullopt},
        {"year 0", kDefault, "1/1/0000", std::nullopt},
        {"year 10000", kDefault, "1/1/10000", std::nullopt},
        {"hour 24", kDefault, "1/1/2004 24:00", std::nullopt},
        {"minute 60", kDefault, "1/1/2004 10:60", std::nullopt},
        {"second 60", kDefault, "1/1/2004 10:00:60", std::nullopt},
        {"13 PM", kDefault, "1/1/2004 13:00 PM", std::nullopt},
        {"hours alone", kDefault, "1/1/2004 13", std::nullopt},
        {"four millisecond digits", kDefault, "1/1/2004 10:00:00.1234", std::nullopt},
        {"day and month only", kDefault, "19/02", std::nullopt},
        {"text after the date", kDefault, "19/02/2002x", std::nullopt},
        {"text after the time", kDefault, "19/02/2002 10:00 later", std::nullopt},
        {"a word", kDefault, "yesterday", std::nullopt},
        {"german date and time", kGerman, "19.02.2002 13:05:09", at(2002, 2, 19, 13, 5, 9)},
        {"german short year", kGerman, "19.2.02", at(2002, 2, 19)},
        {"german time alone", kGerman, "06:30", at(1899, 12, 30, 6, 30)},
        {"german day 31 of April", kGerman, "31.04.2004", std::nullopt},
        {"month first", kMonthFirst, "2/19/02 1:05:09 PM", at(2002, 2, 19, 13, 5, 9)},
        {"month first refuses day first", kMonthFirst, "19/2/02", std::nullopt},
    };
    // Any separator between the date parts is accepted. The month-first region refuses 19 as a
    // month. Out-of-range fields, a missing year, and text left after the date or time all give
    // nullopt.
    for (const Case& c : cases)
        EXPECT_EQ(parseDateTime(c.text, c.formats), c.ms) << c.name;
}

// Patterns with words, marks and other separators read back as they show, and typed in the
// region's own digits; the plain forms stay accepted.
TEST(ParseDateTime, ReadsTheShownFormOfEveryPattern) {
    // The fifth argument is a short-time pattern. Here both time patterns carry the literal word
    // 'h', which must match regardless of case, while the plain colon form is still read.
    const RegionalFormats swiss{'.', '\'', "dd.MM.yy", "HH.mm:ss 'h'", "HH.mm 'h'"};
    // The long-time pattern puts literal characters between hour, minute and second. The cases
    // show that dates may also be typed in full-width digits.
    const RegionalFormats japanese{'.', ',', "yyyy/MM/dd", "H\u6642mm\u5206ss\u79d2", "H:mm"};
    // The date pattern carries marks after the day and the month. Typed text may contain the same
    // marks and may use the region's own digits.
    const RegionalFormats arabic{'.', ',', "d\u200f/M\u200f/yyyy", "h:mm:ss AP", "h:mm AP"};
    struct Case {
        const char* name;
        const RegionalFormats& formats;
        const char* text;
        std::optional<int64_t> ms;
    } const cases[] = {
        {"literal word", swiss, "04.03.02 14.04:00 h", at(2002, 3, 4, 14, 4)},
        {"literal word, short time", swiss, "04.03.02 14.04 h", at(2002, 3, 4, 14, 4)},
        {"literal word in capitals", swiss, "04.03.02 14.04:00 H", at(2002, 3, 4, 14, 4)},
        {"plain form", swiss, "04.03.02 14:04:00", at(2002, 3, 4, 14, 4)},
        {"time alone", swiss, "14.04:00 h", at(1899, 12, 30, 14, 4)},
        {"a wrong word", swiss, "04.03.02 14.04:00 x", std::nullopt},
        {"kanji", japanese, "2002/03/04 14\u664204\u520600\u79d2", at(2002, 3, 4, 14, 4)},
        {"full-width digits", japanese, "\uff12\uff10\uff10\uff12/03/04 14:04",
         at(2002, 3, 4, 14, 4)},
        {"an hour past 23", japanese, "2002/03/04 24\u664204\u520600\u79d2", std::nullopt},
        {"right-to-left marks", arabic, "4\u200f/3\u200f/2002 2:04:00 PM", at(2002, 3, 4, 14, 4)},
        {"Arabic-Indic digits", arabic, "\u0664/\u0663/\u0662\u0660\u0660\u0662", at(2002, 3, 4)},
        {"Persian digits", kDefault, "\u06f0\u06f4/03/2002", at(2002, 3, 4)},
    };
    // An hour past 23 is refused even when it is written with the pattern's own literal
    // characters.
    for (const Case& c : cases)
        EXPECT_EQ(parseDateTime(c.text, c.formats), c.ms) << c.name;
}

// Each value must parse back to the exact millisecond count it was written from. The month-first
// formats are left out because the first calendar day writes there as 1/1/01, which the year
// window reads back as 2001.
TEST(ParseDateTime, ReadsBackWhatItWrites) {
    for (const RegionalFormats* formats : {&kDefault, &kGerman}) {
        for (const int64_t ms :
             {int64_t{0}, at(2002, 2, 19, 13, 5, 9), at(9999, 12, 31, 23, 59, 59),
              joinDayAndTime(-1, 21'600'000), at(1, 1, 1)}) {
            EXPECT_EQ(parseDateTime(dateTimeText(ms, *formats), *formats), ms)
                << dateTimeText(ms, *formats);
        }
    }
}

}  // namespace
}  // namespace varnello
