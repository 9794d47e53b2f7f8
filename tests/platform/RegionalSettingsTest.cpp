/*
 * Tests how locale settings become the program's separators and date and time patterns. Decimal
 * separators for table files must be a full stop or a comma, and anything else falls back to a
 * full stop; asciiSeparator accepts only a single ASCII character. Date and time patterns are
 * checked per locale. A round trip then loads the built-in gain data into a Table under each
 * region's formats, checks the shown text against Qt's own formatting, types it back and expects
 * the same millisecond value.
 */
#include "platform/RegionalSettings.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QDateTime>
#include <QLocale>

#include "common/DateTimeValue.h"
#include "common/RegionalDates.h"
#include "datastore/BuiltinContents.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "platform/TableText.h"

namespace varnello {
namespace {

struct SeparatorCase {
    const char* locale;
    char expected;
};

void PrintTo(const SeparatorCase& c, std::ostream* os) {
    *os << c.locale;
}

class TableFileSeparator : public testing::TestWithParam<SeparatorCase> {};

TEST_P(TableFileSeparator, IsTheLocalesFullStopOrCommaAndOtherwiseAFullStop) {
    EXPECT_EQ(tableFileDecimalSeparator(QLocale(QString::fromLatin1(GetParam().locale))),
              GetParam().expected);
}

// de_CH gives a full stop despite being German; ar_EG and fa_IR have a non-ASCII separator of
// their own and so fall back.
INSTANTIATE_TEST_SUITE_P(
    Locales, TableFileSeparator,
    testing::Values(SeparatorCase{"en_US", '.'}, SeparatorCase{"de_DE", ','},
                    SeparatorCase{"de_CH", '.'}, SeparatorCase{"sv_SE", ','},
                    // Regression: U+066B became a NUL byte inside GainData.xml.
                    SeparatorCase{"ar_EG", '.'}, SeparatorCase{"fa_IR", '.'}));

TEST(AsciiSeparator, FallsBackForAnythingButOneAsciiCharacter) {
    // A single ASCII apostrophe is kept; a non-ASCII character or two characters give the fallback
    // passed as the second argument.
    EXPECT_EQ(asciiSeparator(QStringLiteral("'"), ' '), '\'');
    EXPECT_EQ(asciiSeparator(QString(QChar(0x00A0)), ' '), ' ');  // no-break space
    EXPECT_EQ(asciiSeparator(QString(QChar(0x066B)), '.'), '.');
    EXPECT_EQ(asciiSeparator(QStringLiteral(".."), ','), ',');
}

TEST(RegionalFormats, DatesAndTimesInNumbersWithoutTimeZones) {
    struct Case {
        const char* locale;
        const char* shortDate;
        const char* longTime;
    } cases[] = {
        {"en_GB", "dd/MM/yyyy", "HH:mm:ss"},
        {"de_DE", "dd.MM.yy", "HH:mm:ss"},
        {"en_US", "M/d/yy", "h:mm:ss AP"},
        {"C", "d MM yyyy", "HH:mm:ss"},       // the month's name becomes its number
        {"ar_EG", "d/M/yyyy", "h:mm:ss AP"},  // without right-to-left marks
        {"fa_IR", "yyyy/M/d", "H:mm:ss"},     // without the time zone's brackets
    };
    for (const Case& c : cases) {
        const RegionalFormats formats = regionalFormatsOf(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(formats.shortDate, c.shortDate) << c.locale;
        EXPECT_EQ(formats.longTime, c.longTime) << c.locale;
    }
}

// In each region, every date-time of the built-in gain sample shows as Qt itself formats the
// region's patterns (no letter lost or garbled, no empty time-zone brackets), and typed back
// into its cell exactly as shown gives the same value.
TEST(RegionalDateTimes, WhatTheGridShowsReadsBackInEveryRegion) {
    for (const char* region :
         {"C", "en_US", "de_DE", "fr_CH", "tr_TR", "ar_EG", "fa_IR", "ja_JP", "zh_CN", "he_IL"}) {
        SCOPED_TRACE(region);
        const RegionalFormats formats = regionalFormatsOf(QLocale(QString::fromLatin1(region)));
        // A fresh table per region, so formats from one region never carry over to the next.
        Table gain("cdsGainData", gainDataFields());
        gain.assign(builtinGainData());
        gain.setRegionalFormats(formats);
        gain.open();
        const size_t field = gain.fieldByName("GainDateTime");
        // The time is left out at midnight.
        const QString dateOnly = fromCoreText(formats.shortDate);
        const QString withTime = fromCoreText(formats.shortDate + ' ' + formats.longTime);
        for (size_t row = 0; row < gain.rowCount(); ++row) {
            // Reads the stored milliseconds through the table's row order, so row indexes match
            // those of displayTextAt.
            const int64_t ms = gain.store().layout().getMilliseconds(
                gain.store().record(gain.order()[row]), field);
            const QString shown =
                fromFieldText(FieldType::DateTime, gain.displayTextAt(row, field));
            // Stored values count milliseconds from a fixed base date; adding them gives the
            // QDateTime that Qt formats for comparison, and a remainder of 0 modulo 86400000 means
            // midnight.
            const QDateTime value = QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(ms);
            ASSERT_EQ(shown.toStdString(),
                      value.toString(ms % 86400000 == 0 ? dateOnly : withTime).toStdString());
            gain.moveTo(row);
            gain.edit();
            gain.setString(field, toFieldText(FieldType::DateTime, shown));
            // asFloatAt gives days with a fraction; multiplying by 86,400,000 ms per day and
            // rounding recovers the milliseconds, for example 0.5 days becomes 43200000.
            ASSERT_EQ(std::llround(gain.asFloatAt(row, field) * 86400000.0), ms)
                << shown.toStdString();
            // Discards the edit, so the next row is checked against unedited data.
            gain.cancel();
        }
    }
}

}  // namespace
}  // namespace varnello
