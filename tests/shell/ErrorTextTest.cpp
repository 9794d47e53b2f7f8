/*
 * Checks the text helpers behind error boxes: withFullStop appends a full stop only when the last
 * character sorts above '.', and applicationErrorText builds the two-line exception message on top
 * of it.
 */
#include "shell/ErrorText.h"

#include <gtest/gtest.h>

namespace varnello {
namespace {

// A blank and ')' sort below '.', and a digit or letter above it, so "1" gains a stop while a
// trailing blank or bracket does not; empty text stays empty.
TEST(ErrorText, AddsAFullStopUnlessTheLastCharacterSortsAtOrBelowIt) {
    EXPECT_EQ(withFullStop("Cannot create file /x"), "Cannot create file /x.");
    EXPECT_EQ(withFullStop("Done."), "Done.");
    EXPECT_EQ(withFullStop("(see above)"), "(see above)");
    EXPECT_EQ(withFullStop("trailing "), "trailing ");
    EXPECT_EQ(withFullStop("1"), "1.");
    EXPECT_EQ(withFullStop(""), "");
}

TEST(ErrorText, ApplicationErrorNamesKindModuleAndMessage) {
    EXPECT_EQ(applicationErrorText("Error", "Varnello.bin", "File x is not a valid data packet"),
              "Exception Error in module Varnello.bin.\nFile x is not a valid data packet.\n");
    // A message already ending in a full stop gets no second one.
    EXPECT_EQ(applicationErrorText("Error", "Varnello.bin", "Ends."),
              "Exception Error in module Varnello.bin.\nEnds.\n");
}

}  // namespace
}  // namespace varnello
