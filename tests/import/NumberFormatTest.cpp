/*
 * Tests the spreadsheet number formats: NumberFormat::compile parses a format code, and render
 * writes a value as text under the 1900 or 1904 date system and the separators of FormatOptions. A
 * table of codes and values covers General, fixed decimals, grouping, percent, scientific
 * notation, sections, literals, date and time fields, and codes that show as General. Smaller
 * tests check isDate, the 1904 origin and regional separators. Three tests with fixed seeds
 * compare the fast rounding of roundValue, appendGeneral and fixed-decimal rendering with the
 * reference path that rounds the decimal digits from significantDigits through roundDigits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>

#include "import/xls/FormatDigits.h"
#include "import/xls/NumberFormat.h"

namespace varnello::xls {
namespace {

// One table row: a format code, a value rendered in the 1900 system with default options, and the
// exact text expected. The name becomes the test name, so it may hold only letters, digits and
// underscores.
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
    // The second argument, false, selects the 1900 date system; the 1904 test passes true.
    NumberFormat::compile(c.code).render(c.value, false, FormatOptions{}, out);
    EXPECT_EQ(out, c.text) << c.code << " " << c.value;
}

// Worked cases: pi shows in eleven characters as 3.141592654. A trailing comma divides by a
// thousand, so 1234567 becomes 1,235. 0.999999 of a day is 86399.91 seconds, which rounds to 86400
// and wraps to 0:00:00. Serial 39448 is 1 January 2008, and 60 shows as 29 February 1900.
INSTANTIATE_TEST_SUITE_P(
    Table, Formats,
    testing::Values(
        FormatCase{"GeneralInteger", "General", 39448, "39448"},
        FormatCase{"GeneralFraction", "General", 0.973619, "0.973619"},
        FormatCase{"GeneralBinaryNoise", "General", 0.1 + 0.2, "0.3"},
        FormatCase{"GeneralElevenCharacters", "General", 3.14159265358979, "3.141592654"},
        FormatCase{"GeneralNegative", "General", -1.5, "-1.5"},
        FormatCase{"GeneralNegativeBelowHalf", "General", -0.3, "-0.3"},
        FormatCase{"GeneralWithTextNegativeBelowHalf", "General\" dB\"", -0.3, "-0.3 dB"},
        FormatCase{"GeneralLarge", "General", 123456789012.0, "1.23457E+11"},
        FormatCase{"GeneralSmall", "General", 0.000001234, "1.234E-06"},
        FormatCase{"GeneralCarriesToScientific", "General", 99999999999.6, "1E+11"},
        FormatCase{"GeneralRoundsBelowOne", "General", 0.1234567895, "0.12345679"},
        FormatCase{"FixedRoundsHalfAway", "0.00", 2.345, "2.35"},
        FormatCase{"FixedNegative", "0.000", -1.5, "-1.500"},
        FormatCase{"NegativeRoundingToZero", "0", -0.2, "0"},
        FormatCase{"Thousands", "#,##0", 1234567.5, "1,234,568"},
        FormatCase{"ThousandsDecimals", "#,##0.00", -1234.5, "-1,234.50"},
        FormatCase{"ZerosPadWithThousands", "0,000", 5, "0,005"},
        FormatCase{"QuestionMarksPadWithSpaces", "??0.00", 1.5, "  1.50"},
        FormatCase{"RoundingCarriesIntoTheWhole", "0.000000", 0.9999996, "1.000000"},
        FormatCase{"ZeroWithManyDecimals", "0.0000000000000000000000", 0,
                   "0.0000000000000000000000"},
        FormatCase{"ManyLeadingZeros", "0000000000000000000000000", 7, "0000000000000000000000007"},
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
        FormatCase{"OneLetterFieldsOfTwoDigits", "m/d/yy h:m:s", 39447.5 + 754.0 / 86400,
                   "12/31/07 12:12:34"},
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

// A quoted d is literal text and not a date field, while a locale tag or an @ section does not
// hide the h:mm that follows.
TEST(NumberFormat, TellsDateFormatsApart) {
    EXPECT_TRUE(NumberFormat::compile("dd/mm/yyyy").isDate());
    EXPECT_TRUE(NumberFormat::compile("[h]:mm:ss").isDate());
    EXPECT_TRUE(NumberFormat::compile("[$-409]h:mm AM/PM;@").isDate());
    EXPECT_FALSE(NumberFormat::compile("0.00\"d\"").isDate());
    EXPECT_FALSE(NumberFormat::compile("General").isDate());
    EXPECT_FALSE(NumberFormat::compile("#,##0.00_);[Red](#,##0.00)").isDate());
}

// Serial 0 of the 1904 system is Friday, 1 January 1904.
TEST(NumberFormat, TheDate1904SystemStartsIn1904) {
    std::string out;
    NumberFormat::compile("yyyy-mm-dd ddd").render(0, true, FormatOptions{}, out);
    EXPECT_EQ(out, "1904-01-01 Fri");
}

// The code keeps its comma for grouping and its point for decimals; the options only choose the
// characters written. appendGeneral takes its decimal character directly.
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

// The integer rounding must give the digits of the exact decimal path for every value: ties at
// the 15th digit, carries into a new digit, powers of ten and the ends of its range.
TEST(NumberFormat, IntegerRoundingAgreesWithTheDecimalDigits) {
    // roundValue is the fast path, and roundDigits on the digits from significantDigits is the
    // reference. Both the whole and the fractional digit strings must match.
    const auto check = [](double value, int decimals) {
        const Rounded fast = roundValue(value, decimals);
        const Rounded exact = roundDigits(significantDigits(value), decimals);
        EXPECT_EQ(fast.intDigits, exact.intDigits) << value << " to " << decimals;
        EXPECT_EQ(fast.fracDigits, exact.fracDigits) << value << " to " << decimals;
    };
    // 2.345 must still give 2.35, although the double is not exactly 2.345. The values
    // 999999999999999.4 and 99999999999999.95 sit at the edge of fifteen significant digits.
    for (double value : {2.345, 0.1 + 0.2, 0.9999996, 1e-8, 9.9999999e-9, 1e15, 999999999999999.4,
                         99999999999999.95, 0.5, 1.0, 10.0, 1e14, 0.15, 1.005, 123456.785}) {
        for (int decimals : {0, 1, 2, 6, 9, 19})
            check(value, decimals);
    }
    // A fixed seed keeps the 200,000 values the same on every run. A mantissa times a power of ten
    // spans about 1e-10 to 1e17.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-10, 16);
    std::uniform_int_distribution<int> places(0, 12);
    for (int i = 0; i < 200000; ++i) {
        double value = mantissa(random) * std::pow(10.0, exponent(random));
        // Some values sit on a tie of their shown decimals.
        if (i % 4 == 0) value = (std::round(value * 1e4) + 0.5) / 1e4;
        check(value, places(random));
    }
}

// General's one-step rounding must show what the decimal digits show: ties at the shown place,
// fractions at the point where rounding to 15 digits first carries to a half, carries into a
// new digit, and the ends of the plain notation.
TEST(NumberFormat, GeneralAgreesWithTheDecimalDigits) {
    // appendGeneral is the fast path and appendGeneralFromDigits is the reference. On a mismatch,
    // hexfloat prints the exact double.
    const auto check = [](double value) {
        std::string fast, exact;
        appendGeneral(value, '.', fast);
        appendGeneralFromDigits(value, '.', exact);
        EXPECT_EQ(fast, exact) << std::hexfloat << value;
    };
    // Values sit on, just under and well under the tie at the last place that fits in eleven
    // characters, for example 1.0000000005 against 1.0000000004999949. 99999999999.5 rounds into a
    // twelfth digit and so turns scientific, as 1E+11 does in the table.
    for (double value : {1.0000000005,
                         1.00000000049999,
                         1.000000000499995,
                         1.0000000004999949,
                         0.1234567895,
                         0.12345678949999951,
                         9.9999999995,
                         0.99999999995,
                         99999999999.5,
                         9999999999.5,
                         9999999999.49999,
                         1e-5,
                         9.99999999995e-6,
                         0.00012345678949999949,
                         12345.123456785,
                         1.1,
                         0.9,
                         -0.973619,
                         0.1234567894999899,
                         0.1234567895000051,
                         9.9999999995000051,
                         9.9999999994999,
                         0.9999999999,
                         1.0000000001}) {
        check(value);
    }
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-6, 11);
    for (int i = 0; i < 200000; ++i) {
        double value = mantissa(random) * std::pow(10.0, exponent(random));
        // Some values sit on a tie of the shown place, some just below it where the 15 digits
        // carry to one.
        const double scale = std::pow(10.0, 10 - std::max(std::floor(std::log10(value)) + 1, 1.0));
        if (i % 4 == 1) value = (std::floor(value * scale) + 0.5) / scale;
        if (i % 4 == 2) value = (std::floor(value * scale) + 0.499995) / scale;
        check(value);
    }
}

// Fixed decimals ("0.000000") must show the digits that the decimal path gives, for values
// below ten and above: ties at the shown place, and fractions at the point where rounding to
// 15 digits first carries to a half.
TEST(NumberFormat, FixedDecimalsAgreeWithTheDecimalDigits) {
    // Values run from 1e-5 to below 1e7, with one to ten decimals.
    std::mt19937_64 random(13);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-5, 6);
    std::uniform_int_distribution<int> places(1, 10);
    for (int i = 0; i < 100000; ++i) {
        const int decimals = places(random);
        double value = mantissa(random) * std::pow(10.0, exponent(random));
        const double scale = std::pow(10.0, decimals);
        // For a tie, 1.2345 at three decimals stays 1.2345, exactly half a unit above 1.234.
        if (i % 4 == 1) value = (std::floor(value * scale) + 0.5) / scale;
        // For just under the tie, the same value becomes 1.2344999995.
        if (i % 4 == 2) value = (std::floor(value * scale) + 0.4999995) / scale;
        const Rounded r = roundDigits(significantDigits(value), decimals);
        // roundDigits may give no whole digits for a value below one, so the expected text puts
        // the leading 0 back.
        const std::string expected = (r.intDigits.empty() ? "0" : r.intDigits) + "." + r.fracDigits;
        std::string shown;
        // The code has as many zeros as there are decimals, for example 0.000 for three.
        NumberFormat::compile("0." + std::string(static_cast<size_t>(decimals), '0'))
            .render(value, false, FormatOptions{}, shown);
        EXPECT_EQ(shown, expected) << std::hexfloat << value << " to " << decimals;
    }
}

}  // namespace
}  // namespace varnello::xls
