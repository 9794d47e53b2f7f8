/*
 * Tests the number writers and readers against a region's separators. generalFloatText writes up
 * to fifteen significant digits: plain for magnitudes from 1e-4 up to below 1e15, and with an E
 * exponent otherwise. patternFloatText applies a display pattern, rounding the exact binary value
 * half away from zero. parseInteger and parseFloat read typed text and refuse anything outside
 * their accepted forms or range. Every writer case is checked with both a decimal point and a
 * decimal comma.
 */
#include "common/RegionalNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace varnello {
namespace {

// The default formats use a decimal point with comma groups, as the grouped cases show.
const RegionalFormats kDefault;
const RegionalFormats kGerman{',', '.', "dd.MM.yyyy", "HH:mm:ss"};

TEST(GeneralFloatText, FifteenDigitsPlainOrWithAnExponent) {
    struct Case {
        const char* name;
        double value;
        const char* text;        // with a decimal point
        const char* germanText;  // with a decimal comma
    } cases[] = {
        {"whole", 3.0, "3", "3"},
        {"gain", 0.973619, "0.973619", "0,973619"},
        {"negative", -2.5, "-2.5", "-2,5"},
        {"zero", 0.0, "0", "0"},
        {"negative zero", -0.0, "0", "0"},
        {"shortest needs 17 digits: 15 suffice", 0.1 + 0.2, "0.3", "0,3"},
        {"a third, cut to 15 digits", 1.0 / 3.0, "0.333333333333333", "0,333333333333333"},
        {"smallest plain magnitude", 1e-4, "0.0001", "0,0001"},
        {"below it", 1e-5, "1E-5", "1E-5"},
        {"negative small", -1.5e-7, "-1.5E-7", "-1,5E-7"},
        {"largest plain magnitude", 999999999999999.0, "999999999999999", "999999999999999"},
        {"1e15", 1e15, "1E15", "1E15"},
        {"large", 1.5e20, "1.5E20", "1,5E20"},
        {"rounded to 15 digits", 123456789012345678.0, "1.23456789012346E17",
         "1,23456789012346E17"},
        {"rounded up into the exponent form", 999999999999999.9, "1E15", "1E15"},
    };
    // Negative zero writes as "0". 0.1 + 0.2 writes as 0.3 because fifteen digits round away the
    // binary error. 999999999999999.9 rounds up to 1E15, which moves it into the exponent form.
    for (const Case& c : cases) {
        EXPECT_EQ(generalFloatText(c.value, '.'), c.text) << c.name;
        EXPECT_EQ(generalFloatText(c.value, ','), c.germanText) << c.name;
    }
}

TEST(PatternFloatText, RoundsTheExactValueHalfAwayFromZero) {
    struct Case {
        const char* name;
        double value;
        const char* pattern;
        const char* text;
        const char* germanText;
    } cases[] = {
        {"gain", 0.973619, "#0.000000", "0.973619", "0,973619"},
        {"whole gain", 1.0, "#0.000000", "1.000000", "1,000000"},
        {"half up", 0.5, "#0", "1", "1"},
        {"half away from zero", -2.5, "#0", "-3", "-3"},
        {"exact tie at the last place", 0.125, "#0.00", "0.13", "0,13"},
        {"1.005 is a little below the half", 1.005, "#0.00", "1.00", "1,00"},
        {"carry into the whole part", 9.9999999, "#0.000000", "10.000000", "10,000000"},
        {"grouped", 1234567.891, "#,##0.00", "1,234,567.89", "1.234.567,89"},
        {"grouped negative", -1234.5, "#,##0.00", "-1,234.50", "-1.234,50"},
        {"under a thousand", 999.0, "#,##0.00", "999.00", "999,00"},
        {"rounds to zero without a minus", -0.0000001, "#0.000000", "0.000000", "0,000000"},
        {"optional decimals", 2.5, "#0.##", "2.5", "2,5"},
        {"optional decimals dropped", 2.0, "#0.##", "2", "2"},
        {"text around", 12.5, "#0.0 V", "12.5 V", "12,5 V"},
        {"too large for the pattern", 1e20, "#0.000000", "1E20", "1E20"},
    };
    // The exact binary value decides ties. 0.125 is exact and rounds up to 0.13, but 1.005 is
    // stored slightly below the half and gives 1.00. A result that rounds to zero loses its minus
    // sign, and a value too large for the pattern falls back to the E form.
    for (const Case& c : cases) {
        EXPECT_EQ(patternFloatText(c.value, c.pattern, kDefault), c.text) << c.name;
        EXPECT_EQ(patternFloatText(c.value, c.pattern, kGerman), c.germanText) << c.name;
    }
}

TEST(ParseInteger, DecimalOrDollarHexInThe32BitRange) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<int32_t> value;
    } cases[] = {
        {"digits", "12", 12},
        {"blanks and sign", "  -7 ", -7},
        {"plus", "+5", 5},
        {"hex", "$Ff", 255},
        {"negative hex", "-$10", -16},
        {"largest", "2147483647", 2147483647},
        {"smallest", "-2147483648", -2147483647 - 1},
        {"one beyond", "2147483648", std::nullopt},
        {"hex beyond", "$80000000", std::nullopt},
        {"far beyond", "99999999999999999999999", std::nullopt},
        {"fraction", "1.5", std::nullopt},
        {"letters after", "12a", std::nullopt},
        {"blank inside", "1 2", std::nullopt},
        {"dollar alone", "$", std::nullopt},
        {"sign alone", "-", std::nullopt},
        {"double sign", "--1", std::nullopt},
        {"C hex", "0x10", std::nullopt},
        {"empty", "", std::nullopt},
    };
    // Hex takes a dollar after any sign. "$80000000" is refused as above 2147483647 rather than
    // read as a negative bit pattern. The 0x prefix, inner blanks, a lone sign or dollar, and
    // overflow of any length all give nullopt.
    for (const Case& c : cases)
        EXPECT_EQ(parseInteger(c.text), c.value) << c.name;
}

TEST(ParseFloat, RegionalSeparatorsAndAnExponent) {
    struct Case {
        const char* name;
        const RegionalFormats& formats;
        std::string text;
        std::optional<double> value;
    } cases[] = {
        {"plain", kDefault, "1.5", 1.5},
        {"blanks, sign and exponent", kDefault, " -2.25e3 ", -2250.0},
        {"exponent with plus", kDefault, "1E+3", 1000.0},
        {"no whole part", kDefault, ".5", 0.5},
        {"grouped", kDefault, "12,345,678.5", 12345678.5},
        {"a group of two", kDefault, "1,23", std::nullopt},
        {"a leading group separator", kDefault, ",123", std::nullopt},
        {"grouping after the point", kDefault, "1.234,5", std::nullopt},
        {"decimal comma in the default", kDefault, "1,5", std::nullopt},
        {"two points", kDefault, "1.5.2", std::nullopt},
        {"exponent without digits", kDefault, "1.5e", std::nullopt},
        {"exponent alone", kDefault, "E5", std::nullopt},
        {"nan", kDefault, "NaN", std::nullopt},
        {"inf", kDefault, "Inf", std::nullopt},
        {"too large", kDefault, "1e400", std::nullopt},
        {"too large by its digits", kDefault, "1" + std::string(400, '0'), std::nullopt},
        {"too small reads as zero", kDefault, "1e-400", 0.0},
        {"german decimal comma", kGerman, "0,973619", 0.973619},
        {"german grouped", kGerman, "1.234,5", 1234.5},
        {"german point is a group separator", kGerman, "1.5", std::nullopt},
        {"german exponent", kGerman, "-1,5E-7", -1.5e-7},
    };
    // Group separators count only before the decimal separator and only in groups of three, so
    // "1,23" and ",123" fail. NaN, infinity and overflow are refused, but underflow reads as zero.
    // In the German formats a point is a group separator, so "1.5" fails as a short group.
    for (const Case& c : cases)
        EXPECT_EQ(parseFloat(c.text, c.formats), c.value) << c.name;
}

}  // namespace
}  // namespace varnello
