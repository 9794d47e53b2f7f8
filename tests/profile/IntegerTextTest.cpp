/*
 * Table-driven tests for two integer parsers that return nullopt on rejected text.
 * parseSettingInteger accepts leading blanks, a sign and decimal digits, or hex after "0x", "x" or
 * "$" in either case. It reads hex as a 32-bit pattern, so "$FFFFFFFF" is -1. parseRowInteger
 * differs where its comment says.
 */
#include "profile/IntegerText.h"

#include <gtest/gtest.h>

#include <ostream>

namespace varnello {
namespace {

struct Case {
    const char* text;
    std::optional<int32_t> expected;
};

// Names the case in test listings.
void PrintTo(const Case& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class SettingInteger : public testing::TestWithParam<Case> {};

TEST_P(SettingInteger, Reads) {
    EXPECT_EQ(parseSettingInteger(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SettingInteger,
    testing::Values(Case{"480", 480}, Case{"  480", 480}, Case{"-5", -5}, Case{"+7", 7},
                    Case{"0x320", 800}, Case{"0X320", 800}, Case{"$320", 800}, Case{"x320", 800},
                    Case{"X1f", 31}, Case{"$FFFFFFFF", -1}, Case{"$80000000", INT32_MIN},
                    Case{"2147483647", INT32_MAX}, Case{"-2147483648", INT32_MIN},
                    Case{"2147483648", std::nullopt}, Case{"-2147483649", std::nullopt},
                    Case{"$123456789", std::nullopt}, Case{"abc", std::nullopt},
                    Case{"", std::nullopt}, Case{"0x", std::nullopt}, Case{"$", std::nullopt},
                    Case{"12 ", std::nullopt}, Case{"1.5", std::nullopt}, Case{"-", std::nullopt},
                    Case{"$G", std::nullopt}));

// Row numbers differ from settings where the two rules part: "0x" after blanks, signed hex
// numbers, and hex values beyond the signed range.
class RowInteger : public testing::TestWithParam<Case> {};

TEST_P(RowInteger, Reads) {
    EXPECT_EQ(parseRowInteger(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RowInteger,
    testing::Values(Case{"  12", 12}, Case{"-3", -3}, Case{"+0", 0}, Case{"$10", 16},
                    Case{"  0x1F", 31}, Case{"X0000000010", 16}, Case{"$7FFFFFFF", INT32_MAX},
                    Case{"-2147483648", INT32_MIN}, Case{"$80000000", std::nullopt},
                    Case{"-$10", std::nullopt}, Case{"$-10", std::nullopt},
                    Case{"2147483648", std::nullopt}, Case{"12 ", std::nullopt},
                    Case{"", std::nullopt}, Case{"  ", std::nullopt}, Case{"0x", std::nullopt},
                    Case{"\t5", std::nullopt}));

}  // namespace
}  // namespace varnello
