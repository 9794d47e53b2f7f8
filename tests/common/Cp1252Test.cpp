/*
 * Checks the code-page conversion both ways: all 255 non-zero bytes survive a trip to UTF-8 and
 * back, and letters with no code-page byte, or broken UTF-8, become '?'.
 */
#include "common/Cp1252.h"

#include <gtest/gtest.h>

namespace varnello {
namespace {

TEST(Cp1252, EveryByteRoundTripsThroughUtf8) {
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(all)), all);
}

TEST(Cp1252, MapsTheWindowsRangeAndMarksTheUnmappable) {
    EXPECT_EQ(cp1252ToUtf8("\x80"), "\u20AC");
    EXPECT_EQ(cp1252ToUtf8("caf\xE9"), "caf\u00E9");
    EXPECT_EQ(utf8ToCp1252("\u0416 \u20AC"), "? \x80");
    EXPECT_EQ(utf8ToCp1252("bad \xC3"), "bad ?");
}

}  // namespace
}  // namespace varnello
