#include "platform/RegionalSettings.h"

#include <gtest/gtest.h>

#include <QLocale>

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

INSTANTIATE_TEST_SUITE_P(
    Locales, TableFileSeparator,
    testing::Values(SeparatorCase{"en_US", '.'}, SeparatorCase{"de_DE", ','},
                    SeparatorCase{"de_CH", '.'}, SeparatorCase{"sv_SE", ','},
                    // Regression: U+066B became a NUL byte inside GainData.xml.
                    SeparatorCase{"ar_EG", '.'}, SeparatorCase{"fa_IR", '.'}));

TEST(AsciiSeparator, FallsBackForAnythingButOneAsciiCharacter) {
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
        {"C", "d MM yyyy", "HH:mm:ss"},  // the month's name becomes its number
    };
    for (const Case& c : cases) {
        const RegionalFormats formats = regionalFormatsOf(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(formats.shortDate, c.shortDate) << c.locale;
        EXPECT_EQ(formats.longTime, c.longTime) << c.locale;
    }
}

}  // namespace
}  // namespace varnello
