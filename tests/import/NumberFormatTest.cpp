#include <gtest/gtest.h>

#include <ostream>

#include "import/xls/NumberFormat.h"

namespace varnello::xls {
namespace {

struct FormatCase {
    const char* name;
    const char* code;
    double value;
    const char* text;
};

// Names the case in test listings.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class Formats : public testing::TestWithParam<FormatCase> {};

TEST_P(Formats, ShowNumbersAsTheSpreadsheetDoes) {
    const FormatCase& c = GetParam();
    std::string out;
    NumberFormat::compile(c.code).render(c.value, false, FormatOptions{}, out);
    EXPECT_EQ(out, c.text) << c.code << " " << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Formats,
    testing::Values(
        FormatCase{"GeneralInteger", "General", 39448, "39448"},
        FormatCase{"GeneralFraction", "General", 0.973619, "0.973619"},
        FormatCase{"GeneralBinaryNoise", "General", 0.1 + 0.2, "0.3"},
        FormatCase{"GeneralElevenCharacters", "General", 3.14159265358979, "3.141592654"},
        FormatCase{"GeneralNegative", "General", -1.5, "-1.5"},
        FormatCase{"GeneralLarge", "General", 123456789012.0, "1.23457E+11"},
        FormatCase{"GeneralSmall", "General", 0.000001234, "1.234E-06"},
        FormatCase{"FixedRoundsHalfAway", "0.00", 2.345, "2.35"},
        FormatCase{"FixedNegative", "0.000", -1.5, "-1.500"},
        FormatCase{"NegativeRoundingToZero", "0", -0.2, "0"},
        FormatCase{"Thousands", "#,##0", 1234567.5, "1,234,568"},
        FormatCase{"ThousandsDecimals", "#,##0.00", -1234.5, "-1,234.50"},
        FormatCase{"ScaledByThousands", "#,##0,", 1234567, "1,235"},
        FormatCase{"OptionalDecimals", "0.0#", 1.5, "1.5"},
        FormatCase{"Percent", "0.00%", 0.12345, "12.35%"},
        FormatCase{"Scientific", "0.00E+00", 12345.6789, "1.23E+04"},
        FormatCase{"ScientificSmall", "0.00E+00", 0.00012, "1.20E-04"},
        FormatCase{"Engineering", "##0.0E+0", 12345.6789, "12.3E+3"},
        FormatCase{"NegativeSection", "0.00;(0.00)", -2.5, "(2.50)"},
        FormatCase{"ZeroSection", "0;-0;\"zero\"", 0, "zero"},
        FormatCase{"LiteralsAndEscapes", "\"Gain \"0.0\\x", 1.25, "Gain 1.3x"},
        FormatCase{"CurrencyTag", "[$\xE2\x82\xAC-407] #,##0.00", 1234.5, "\xE2\x82\xAC 1,234.50"},
        FormatCase{"ColourAndSpacing", "[Red]0.0_)", 1, "1.0 "},
        FormatCase{"DayMonthYear", "dd.mm.yyyy", 39448, "01.01.2008"},
        FormatCase{"MonthNames", "d mmmm yy, dddd", 39448, "1 January 08, Tuesday"},
        FormatCase{"ShortNames", "ddd d-mmm-yy", 39449, "Wed 2-Jan-08"},
        FormatCase{"TimeRoundsToSeconds", "hh:mm:ss", 0.5 + 0.4 / 86400, "12:00:00"},
        FormatCase{"TimeRoundsUpToTheNextSecond", "h:mm:ss", 0.999999, "0:00:00"},
        FormatCase{"MinutesAfterHours", "h:mm", 0.75, "18:00"},
        FormatCase{"MinutesBeforeSeconds", "mm:ss", 0.5 + 90.0 / 86400, "01:30"},
        FormatCase{"TwelveHours", "h:mm AM/PM", 0.75, "6:00 PM"},
        FormatCase{"TwelveHoursMidnight", "h:mm am/pm", 39448.0, "12:00 am"},
        FormatCase{"ElapsedHours", "[h]:mm", 1.5, "36:00"},
        FormatCase{"FractionsOfSeconds", "mm:ss.00", 1.5 / 86400, "00:01.50"},
        FormatCase{"DateAndTime", "yyyy-mm-dd hh:mm", 39450.75, "2008-01-03 18:00"},
        FormatCase{"TheMissingLeapDay", "dd.mm.yyyy", 60, "29.02.1900"},
        FormatCase{"DayZero", "d/m/yyyy", 0, "0/1/1900"},
        FormatCase{"BeforeTheMissingLeapDay", "dd.mm.yyyy", 59, "28.02.1900"},
        FormatCase{"LastDate", "yyyy-mm-dd", 2958465, "9999-12-31"},
        FormatCase{"PastTheLastDateIsGeneral", "yyyy-mm-dd", 2958466, "2958466"},
        FormatCase{"NegativeDateIsGeneral", "yyyy-mm-dd", -1, "-1"},
        FormatCase{"FractionIsGeneral", "# ?/?", 1.25, "1.25"},
        FormatCase{"ConditionIsGeneral", "[>100]0.0;0.00", 5, "5"},
        FormatCase{"TextFormatShowsGeneral", "@", 2.5, "2.5"},
        FormatCase{"HiddenShowsNothing", ";;;", 2.5, ""}),
    [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

TEST(NumberFormat, TellsDateFormatsApart) {
    EXPECT_TRUE(NumberFormat::compile("dd/mm/yyyy").isDate());
    EXPECT_TRUE(NumberFormat::compile("[h]:mm:ss").isDate());
    EXPECT_TRUE(NumberFormat::compile("[$-409]h:mm AM/PM;@").isDate());
    EXPECT_FALSE(NumberFormat::compile("0.00\"d\"").isDate());
    EXPECT_FALSE(NumberFormat::compile("General").isDate());
    EXPECT_FALSE(NumberFormat::compile("#,##0.00_);[Red](#,##0.00)").isDate());
}

TEST(NumberFormat, TheDate1904SystemStartsIn1904) {
    std::string out;
    NumberFormat::compile("yyyy-mm-dd ddd").render(0, true, FormatOptions{}, out);
    EXPECT_EQ(out, "1904-01-01 Fri");
}

TEST(NumberFormat, RegionalSeparatorsAreUsed) {
    FormatOptions options;
    options.decimalSeparator = ',';
    options.thousandsSeparator = '.';
    std::string out;
    NumberFormat::compile("#,##0.00").render(1234567.891, false, options, out);
    EXPECT_EQ(out, "1.234.567,89");
    out.clear();
    appendGeneral(0.5, ',', out);
    EXPECT_EQ(out, "0,5");
}

}  // namespace
}  // namespace varnello::xls
