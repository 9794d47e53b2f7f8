/*
 * Checks parseAmplifierNumber and parseAmplifierList against tables of input text and expected
 * optional results. The number test accepts leading spaces, an optional sign, and a hexadecimal
 * prefix of "$", "x", "X" or "0x". Only values inside the signed 32-bit range are accepted, and
 * any trailing character, including a space, is refused. The list test accepts "all" in any case
 * with surrounding spaces, or comma-separated numbers.
 */
#include "graphs/AmplifierNumber.h"

#include <gtest/gtest.h>

#include <optional>

namespace varnello {
namespace {

// The sign comes before the prefix, and the range is checked on the signed value. So "-$80000000"
// yields INT32_MIN while "$80000000" is refused, and "$FFFFFFFF" is not taken as a
// two's-complement -1.
TEST(AmplifierNumber, ReadsDecimalOrHexadecimalWithinTheSigned32BitRange) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    } cases[] = {
        {"8", 8},
        {"  3", 3},
        {"+4", 4},
        {"-7", -7},
        {"$A", 10},
        {"x1f", 31},
        {"X1F", 31},
        {"0x10", 16},
        {" 0x10", 16},
        {"+0x10", 16},
        {"-0X10", -16},
        {"-$A", -10},
        {"$0000000A", 10},
        {"0", 0},
        {"007", 7},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"$7FFFFFFF", INT32_MAX},
        {"-$80000000", INT32_MIN},
        // Refused: out of range, empty, no digits, anything after the digits.
        {"$FFFFFFFF", std::nullopt},
        {"$80000000", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"+-1", std::nullopt},
        {"$-1", std::nullopt},
        {"8 ", std::nullopt},
        {"1.5", std::nullopt},
        {"12a", std::nullopt},
        {"$1G", std::nullopt},
    };
    // Streaming the quoted text into the failure message shows which case failed, including any
    // leading or trailing spaces.
    for (const Case& c : cases)
        EXPECT_EQ(parseAmplifierNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(AmplifierNumber, ReadsAListOfAmplifiersOrAll) {
    struct Case {
        const char* text;
        std::optional<AmplifierList> list;
    } cases[] = {
        {"all", AmplifierList{true, {}}},
        {" ALL ", AmplifierList{true, {}}},
        {"3", AmplifierList{false, {3}}},
        {"1, 3,$A", AmplifierList{false, {1, 3, 10}}},
        {"3,1,3", AmplifierList{false, {3, 1}}},
        {"", std::nullopt},
        {"1,", std::nullopt},
        {"1;3", std::nullopt},
        {"all,1", std::nullopt},
    };
    // ASSERT_EQ returns from the whole test, so a refused-versus-accepted mismatch stops the
    // remaining cases. The continue skips comparing fields when both are empty, where
    // dereferencing would be invalid.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<AmplifierList> list = parseAmplifierList(c.text);
        ASSERT_EQ(list.has_value(), c.list.has_value());
        if (!list) continue;
        EXPECT_EQ(list->all, c.list->all);
        // "3,1,3" must give {3, 1}: a repeated number is dropped and first-seen order is kept.
        EXPECT_EQ(list->numbers, c.list->numbers);
    }
}

}  // namespace
}  // namespace varnello
