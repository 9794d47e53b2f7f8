/*
 * Checks RasterSurface, the in-memory picture that writes binary PPM: its file layout, how lines,
 * circles and text are drawn and clipped at the edges, how text is measured, and that drawChart
 * paints a laid-out chart onto it.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "graphs/ChartDrawing.h"
#include "graphs/RasterSurface.h"

namespace varnello {
namespace {

TEST(RasterSurface, WritesABinaryPpmOfExactlyItsSize) {
    RasterSurface surface(7, 3);
    surface.fillRect({1, 1, 2, 2}, {10, 20, 30});
    std::ostringstream out;
    surface.writePpm(out);
    const std::string header = "P6\n7 3\n255\n";
    ASSERT_EQ(out.str().size(), header.size() + 7 * 3 * 3);
    EXPECT_EQ(out.str().substr(0, header.size()), header);
    // Pixel (1, 1) lies one row of 7 pixels plus one pixel in, at three bytes each, after the
    // header.
    const size_t at = header.size() + (1 * 7 + 1) * 3;
    EXPECT_EQ(out.str().substr(at, 3), std::string("\x0A\x14\x1E"));
    // An untouched pixel keeps the background; only its first byte is checked here.
    EXPECT_EQ(static_cast<unsigned char>(out.str()[header.size()]), 240);
}

TEST(RasterSurface, LinesIncludeBothEndsGrowWiderRightOrDownAndDotsSkipEveryOther) {
    RasterSurface s(10, 10);
    const Rgb red{255, 0, 0};
    // A width of 2 on a horizontal line adds the row below it, and both end x values are drawn.
    s.drawLine(2, 1, 5, 1, red, 2, LineStyle::Solid);
    for (int x = 2; x <= 5; ++x) {
        EXPECT_EQ(s.pixel(x, 1), red);
        EXPECT_EQ(s.pixel(x, 2), red);
        EXPECT_NE(s.pixel(x, 3), red);
    }
    EXPECT_NE(s.pixel(6, 1), red);
    // A dotted vertical line from 0 to 6 lights every other pixel, so 0 and 6 are drawn and 1 is
    // skipped.
    s.drawLine(8, 0, 8, 6, red, 1, LineStyle::Dotted);
    EXPECT_EQ(s.pixel(8, 0), red);
    EXPECT_NE(s.pixel(8, 1), red);
    EXPECT_EQ(s.pixel(8, 6), red);
}

TEST(RasterSurface, CircleFillsItsSevenPixelBoxWithAnOutline) {
    RasterSurface s(20, 20);
    // Radius 3 spans pixels 7 to 13; the edge pixels take the outline colour, and the box's
    // corners keep the background.
    s.drawCircle(10, 10, 3, kChartBlue, kChartBlack, 1);
    EXPECT_EQ(s.pixel(10, 10), kChartBlue);
    EXPECT_EQ(s.pixel(7, 10), kChartBlack);
    EXPECT_EQ(s.pixel(13, 10), kChartBlack);
    EXPECT_EQ(s.pixel(10, 7), kChartBlack);
    EXPECT_EQ(s.pixel(6, 10), RasterSurface::kButtonFace);
    EXPECT_EQ(s.pixel(7, 7), RasterSurface::kButtonFace);  // the box's corner stays outside
}

TEST(RasterSurface, DrawingOffThePictureIsClipped) {
    RasterSurface s(4, 4);
    // Drawing far outside a 4 by 4 picture must not write past its edges; the width-3 line from
    // row 2 still lights row 3.
    s.drawLine(-100, 2, 100, 2, kChartBlack, 3, LineStyle::Solid);
    s.drawCircle(-1, -1, 3, kChartBlue, kChartBlack, 1);
    s.drawText(2, 2, ChartFont::Title, kChartBlack, "WIDE TEXT \xC3\xA9");
    EXPECT_EQ(s.pixel(0, 3), kChartBlack);
    EXPECT_EQ(s.width(), 4);
}

TEST(RasterSurface, MeasuresTextByCharacters) {
    RasterSurface s(1, 1);
    EXPECT_EQ(s.textWidth(ChartFont::AxisLabel, ""), 0);
    // Widths are counted per character, so the two-byte é counts as a single character.
    EXPECT_EQ(s.textWidth(ChartFont::AxisLabel, "Data"), 23);
    EXPECT_EQ(s.textWidth(ChartFont::AxisLabel, "\xC3\xA9t\xC3\xA9"), 17);  // UTF-8 "été"
    EXPECT_EQ(s.textWidth(ChartFont::Title, "Data"), 46);
    EXPECT_GT(s.lineHeight(ChartFont::Title), s.lineHeight(ChartFont::AxisLabel));
}

TEST(RasterSurface, ChartFillsThePictureAndDrawsItsPoints) {
    ChartLayout layout;
    layout.width = 120;
    layout.height = 80;
    layout.plot = {20, 10, 100, 60};
    // Each mapping pairs the values 0 and 1 with their pixels: x runs from 20 to 99 and y from 59
    // up to 10, so the point at 0.5, 0.5 falls in the middle of the plot.
    layout.bottom.mapping = {0, 1, 20, 99};
    layout.left.mapping = {0, 1, 59, 10};
    RasterSurface s(120, 80);
    drawChart(s, layout, {}, std::vector<ChartPoint>{{0.5, 0.5, false}});
    const int cx = 60, cy = 35;  // 59.5 and 34.5, the pixel under the point's centre
    EXPECT_EQ(s.pixel(cx, cy), kChartBlue);
    EXPECT_EQ(s.pixel(30, 30), RasterSurface::kButtonFace);
    EXPECT_EQ(s.pixel(50, 60), kChartBlack);  // the bottom axis line
}

}  // namespace
}  // namespace varnello
