/*
 * Checks placeChartOnPage, which fits a chart onto a printed page and returns its margins as
 * percentages together with its pixel rectangle. Each parameterised case gives the chart and page
 * sizes in pixels and the ratio of horizontal to vertical resolution, along with the expected
 * margins and rectangle. Charts or pages without a size must throw Error.
 */
#include "graphs/PrintPlacement.h"

#include <gtest/gtest.h>

#include "common/Error.h"

namespace varnello {
namespace {

// Margins are percentages of the page, in the order left, top, right, bottom, and the rectangle
// gives the left, top, right and bottom pixel edges. In the first case, 15 % of 3000 is 450 and 15
// % of 2000 is 300, so the chart spans 450 to 2550 across and 300 to 1700 down.
struct PlacementCase {
    const char* name;
    int chartWidth, chartHeight, pageWidth, pageHeight;
    double resolutionRatio;
    PrintMargins margins;
    PixelRect rect;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const PlacementCase& c, std::ostream* os) {
    *os << c.name;
}

class PrintPlacementTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(PrintPlacementTest, GivesTheMarginsAndRectangle) {
    const PlacementCase& c = GetParam();
    const PrintPlacement placement =
        placeChartOnPage(c.chartWidth, c.chartHeight, c.pageWidth, c.pageHeight, c.resolutionRatio);
    EXPECT_EQ(placement.margins, c.margins);
    EXPECT_EQ(placement.rect, c.rect);
}

// Trace of the tall case, 400 by 600 on 3000 by 2000: the 15 % top and bottom margins leave 1400
// pixels high, which gives 933 across. (3000 - 933) / 2 is about 34 %, and 34 % of 3000 is the
// 1020 left edge. With a ratio of 2.0 the width doubles to 1866, giving about 19 %, or 570.
INSTANTIATE_TEST_SUITE_P(
    Pages, PrintPlacementTest,
    testing::Values(PlacementCase{"Wide600x400On3000x2000",
                                  600,
                                  400,
                                  3000,
                                  2000,
                                  1.0,
                                  {15, 15, 15, 15},
                                  {450, 300, 2550, 1700}},
                    // 2550 x 21 % = 535.5: the half goes to the even pixel.
                    PlacementCase{"Wide592x379OnLetter300dpi",
                                  592,
                                  379,
                                  3300,
                                  2550,
                                  1.0,
                                  {15, 21, 15, 21},
                                  {495, 536, 2805, 2014}},
                    PlacementCase{"Tall400x600On3000x2000",
                                  400,
                                  600,
                                  3000,
                                  2000,
                                  1.0,
                                  {34, 15, 34, 15},
                                  {1020, 300, 1980, 1700}},
                    // A square chart is placed by the tall rule.
                    PlacementCase{"Square500On3000x2000",
                                  500,
                                  500,
                                  3000,
                                  2000,
                                  1.0,
                                  {26, 15, 26, 15},
                                  {780, 300, 2220, 1700}},
                    // Twice the horizontal resolution: the chart needs twice the pixels across.
                    PlacementCase{"Tall400x600DoubleHorizontalResolution",
                                  400,
                                  600,
                                  3000,
                                  2000,
                                  2.0,
                                  {19, 15, 19, 15},
                                  {570, 300, 2430, 1700}},
                    // 70 % of 3000 at 599/600 is 2097 pixels high on a 2000-pixel page: the margin
                    // would be -2 % and the chart would leave the page; it stays on it.
                    PlacementCase{"NearlySquareWiderThanThePageAllows",
                                  600,
                                  599,
                                  3000,
                                  2000,
                                  1.0,
                                  {15, 0, 15, 0},
                                  {450, 0, 2550, 2000}}),
    [](const auto& info) { return std::string(info.param.name); });

// A chart or page with a zero size throws Error instead of returning a placement.
TEST(PrintPlacementErrors, AChartOrPageWithoutSizeIsRefused) {
    EXPECT_THROW(placeChartOnPage(0, 0, 3000, 2000, 1.0), Error);
    EXPECT_THROW(placeChartOnPage(600, 400, 0, 2000, 1.0), Error);
}

}  // namespace
}  // namespace varnello
