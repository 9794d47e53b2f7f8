/*
 * Checks the conversion between column letters and numbers, and the helper that strips spaces. One
 * parameterized test runs a table of cases named through PrintTo and the name generator, and the
 * table pins down the exact arithmetic for odd input as well as for real columns. A round trip
 * checks the inverse conversion.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "common/RemoveSpaces.h"
#include "import/ColumnLetters.h"

namespace varnello {
namespace {

// name becomes the test name, so it may hold only letters, digits and underscores.
struct LetterCase {
    const char* name;
    std::string letters;
    int32_t number;
};

// Names the case in test listings.
void PrintTo(const LetterCase& c, std::ostream* os) {
    *os << c.name;
}

class ColumnLetters : public testing::TestWithParam<LetterCase> {};

TEST_P(ColumnLetters, GiveTheColumnNumber) {
    EXPECT_EQ(columnLetterToNumber(GetParam().letters), GetParam().number);
}

// Once spaces are gone, each character is worth its code minus 64, with lower case counted as
// upper case. So '1' gives 49 - 64 = -15, a tab before A gives 26 * (9 - 64) + 1 = -1429, and byte
// 0xE9 counts unsigned as 169. Three characters give the first one's value alone, so ABC is 1.
INSTANTIATE_TEST_SUITE_P(
    Table, ColumnLetters,
    testing::Values(LetterCase{"A", "A", 1}, LetterCase{"C", "C", 3}, LetterCase{"Z", "Z", 26},
                    LetterCase{"AA", "AA", 27}, LetterCase{"AZ", "AZ", 52},
                    LetterCase{"BA", "BA", 53}, LetterCase{"IV", "IV", 256},
                    LetterCase{"ZZ", "ZZ", 702}, LetterCase{"LowerCase", "l", 12},
                    LetterCase{"SpacesAround", " k ", 11}, LetterCase{"SpaceBetween", "a b", 28},
                    LetterCase{"UpperSpaceBetween", "A B", 28}, LetterCase{"LowerPair", "ab", 28},
                    LetterCase{"LeadingSpace", " c", 3},
                    LetterCase{"ThreeLettersCountTheFirst", "ABC", 1}, LetterCase{"ZZZ", "ZZZ", 26},
                    LetterCase{"Digit", "1", -15},
                    LetterCase{"TabIsNotASpace", "\tA", 26 * (9 - 64) + 1},
                    LetterCase{"HighByte", "\xE9", 0xE9 - 64}, LetterCase{"Empty", "", 0},
                    LetterCase{"OnlySpaces", "   ", 0}),
    [](const testing::TestParamInfo<LetterCase>& info) { return info.param.name; });

// Only the space character goes; tab and newline stay.
TEST(RemoveSpaces, DeletesOnlyTheSpaceCharacter) {
    std::string text = " a b\tc  d\n ";
    removeSpaces(text);
    EXPECT_EQ(text, "ab\tcd\n");
}

// 0 gives empty text; 1 to 702 covers every column from A to ZZ.
TEST(ColumnNumberToLetters, IsTheInverseForRealColumns) {
    EXPECT_EQ(columnNumberToLetters(1), "A");
    EXPECT_EQ(columnNumberToLetters(27), "AA");
    EXPECT_EQ(columnNumberToLetters(256), "IV");
    EXPECT_EQ(columnNumberToLetters(0), "");
    for (int32_t n = 1; n <= 702; ++n)
        EXPECT_EQ(columnLetterToNumber(columnNumberToLetters(n)), n);
}

}  // namespace
}  // namespace varnello
