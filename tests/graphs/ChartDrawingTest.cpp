#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphs/ChartDrawing.h"

namespace varnello {
namespace {

// Records every call; text is 6 pixels a character and lines are 10 pixels high.
class RecordingSurface : public DrawingSurface {
  public:
    struct Line {
        int x1, y1, x2, y2;
        Rgb colour;
        int width;
        LineStyle style;
        int length() const { return std::max(std::abs(x2 - x1), std::abs(y2 - y1)) + 1; }
    };
    struct Circle {
        double x, y, radius;
        Rgb fill, outline;
        int outlineWidth;
    };
    struct Text {
        int x, y;
        ChartFont font;
        Rgb colour;
        std::string text;
    };

    void fillRect(const PixelRect& rect, Rgb colour) override { fills.push_back({rect, colour}); }
    void drawLine(int x1, int y1, int x2, int y2, Rgb colour, int width, LineStyle style) override {
        lines.push_back({x1, y1, x2, y2, colour, width, style});
    }
    void drawCircle(double x, double y, double radius, Rgb fill, Rgb outline,
                    int outlineWidth) override {
        circles.push_back({x, y, radius, fill, outline, outlineWidth});
    }
    void drawText(int x, int y, ChartFont font, Rgb colour, const std::string& text) override {
        texts.push_back({x, y, font, colour, text});
    }
    Rgb buttonFace() const override { return {212, 208, 200}; }
    int textWidth(ChartFont, const std::string& text) const override {
        return 6 * static_cast<int>(text.size());
    }
    int lineHeight(ChartFont) const override { return 10; }

    std::vector<std::pair<PixelRect, Rgb>> fills;
    std::vector<Line> lines;
    std::vector<Circle> circles;
    std::vector<Text> texts;

    std::vector<Line> linesWhere(Rgb colour, LineStyle style) const {
        std::vector<Line> out;
        for (const Line& line : lines)
            if (line.colour == colour && line.style == style) out.push_back(line);
        return out;
    }
    const Text* text(const std::string& wanted) const {
        for (const Text& t : texts)
            if (t.text == wanted) return &t;
        return nullptr;
    }
};

// A 400 x 300 chart: plot from (60, 40) to (300, 240); bottom axis 0..4 (labels at 1 and 3),
// left axis 10..20 (labels at 10, 15, 20).
ChartLayout handMadeLayout() {
    ChartLayout layout;
    layout.width = 400;
    layout.height = 300;
    layout.title = {60, 10, 300, 30};
    layout.legend = {320, 120, 390, 140};
    layout.plot = {60, 40, 300, 240};
    layout.bottom.minimum = 0;
    layout.bottom.maximum = 4;
    layout.bottom.mapping = {0, 4, 60, 299};
    layout.bottom.labels = {{3, "3", 239}, {1, "1", 120}};
    layout.left.minimum = 10;
    layout.left.maximum = 20;
    layout.left.mapping = {10, 20, 239, 40};
    layout.left.labels = {{20, "20.00000", 40}, {15, "15.00000", 140}, {10, "10.00000", 239}};
    layout.bottomTitle = {168, 270, 192, 280};
    return layout;
}

TEST(ChartDrawing, BackgroundIsTheButtonFaceOverTheWholeChartAndComesFirst) {
    RecordingSurface s;
    drawChart(s, handMadeLayout(), {"Gain history"}, std::vector<ChartPoint>{});
    ASSERT_EQ(s.fills.size(), 1u);
    EXPECT_EQ(s.fills[0].first, (PixelRect{0, 0, 400, 300}));
    EXPECT_EQ(s.fills[0].second, (Rgb{212, 208, 200}));
}

TEST(ChartDrawing, TitleLinesAreBlueCentredAndStacked) {
    RecordingSurface s;
    drawChart(s, handMadeLayout(), {"Amplifier = 3", "ab"}, std::vector<ChartPoint>{});
    const auto* first = s.text("Amplifier = 3");
    const auto* second = s.text("ab");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->colour, kChartBlue);
    EXPECT_EQ(first->font, ChartFont::Title);
    EXPECT_EQ(first->x, 60 + (240 - 78) / 2);
    EXPECT_EQ(second->x, 60 + (240 - 12) / 2);
    EXPECT_EQ(first->y, 10);
    EXPECT_EQ(second->y, 20);
}

TEST(ChartDrawing, LegendShowsABlueCircleAndData) {
    RecordingSurface s;
    drawChart(s, handMadeLayout(), {}, std::vector<ChartPoint>{});
    ASSERT_EQ(s.circles.size(), 1u);
    const auto& symbol = s.circles[0];
    EXPECT_EQ(symbol.fill, kChartBlue);
    EXPECT_TRUE(symbol.x > 320 && symbol.x < 390 && symbol.y > 120 && symbol.y < 140);
    const auto* data = s.text("Data");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->font, ChartFont::Legend);
    EXPECT_GT(data->x, symbol.x);
    EXPECT_LT(data->x + 24, 390);
}

TEST(ChartDrawing, AxisLinesAreBlackTwoPixelsAlongTheBottomAndLeftOfThePlot) {
    RecordingSurface s;
    drawChart(s, handMadeLayout(), {}, std::vector<ChartPoint>{});
    std::vector<RecordingSurface::Line> axes;
    for (const auto& line : s.lines)
        if (line.width == kAxisLineWidth) axes.push_back(line);
    ASSERT_EQ(axes.size(), 2u);
    for (const auto& axis : axes) {
        EXPECT_EQ(axis.colour, kChartBlack);
        EXPECT_EQ(axis.style, LineStyle::Solid);
    }
    const auto horizontal = axes[0].y1 == axes[0].y2 ? axes[0] : axes[1];
    const auto vertical = axes[0].y1 == axes[0].y2 ? axes[1] : axes[0];
    EXPECT_EQ(horizontal.y1, 240);  // just below the plot's last row
    EXPECT_EQ(std::max(horizontal.x1, horizontal.x2), 299);
    EXPECT_EQ(vertical.x1, 58);  // the two columns just left of the plot
    EXPECT_EQ(std::min(vertical.y1, vertical.y2), 40);
}

TEST(ChartDrawing, TicksAreGreyFourPixelsAtLabelsAndThreeOfTwoPixelsBetween) {
    RecordingSurface s;
    drawChart(s, handMadeLayout(), {}, std::vector<ChartPoint>{});
    std::vector<int> bottomMajor, bottomMinor, leftMajor, leftMinor;
    for (const auto& line : s.linesWhere(kChartGrey, LineStyle::Solid)) {
        EXPECT_EQ(line.width, 1);
        const bool vertical = line.x1 == line.x2;
        if (vertical) {
            EXPECT_GE(std::min(line.y1, line.y2), 242);  // below the axis line
            (line.length() == 4 ? bottomMajor : bottomMinor).push_back(line.x1);
            EXPECT_TRUE(line.length() == 4 || line.length() == 2);
        } else {
            EXPECT_LE(std::max(line.x1, line.x2), 57);  // left of the axis line
            (line.length() == 4 ? leftMajor : leftMinor).push_back(line.y1);
            EXPECT_TRUE(line.length() == 4 || line.length() == 2);
        }
    }
    std::sort(bottomMajor.begin(), bottomMajor.end());
    std::sort(bottomMinor.begin(), bottomMinor.end());
    std::sort(leftMajor.begin(), leftMajor.end());
    EXPECT_EQ(bottomMajor, (std::vector<int>{120, 239}));
    EXPECT_EQ(bottomMinor, (std::vector<int>{150, 180, 209}));  // 149.75, 179.5, 209.25
    EXPECT_EQ(leftMajor, (std::vector<int>{40, 140, 239}));
    EXPECT_EQ(leftMinor.size(), 6u);
}

TEST(ChartDrawing, DottedGreyGridCrossesThePlotAtTheLabelsOfBothAxes) {
    RecordingSurface s;
    drawChart(s, handMadeLayout(), {}, std::vector<ChartPoint>{});
    const auto grid = s.linesWhere(kChartGrey, LineStyle::Dotted);
    ASSERT_EQ(grid.size(), 5u);
    int vertical = 0;
    for (const auto& line : grid) {
        if (line.x1 == line.x2) {
            ++vertical;
            EXPECT_EQ(std::min(line.y1, line.y2), 40);
            EXPECT_EQ(std::max(line.y1, line.y2), 239);
        } else {
            EXPECT_EQ(std::min(line.x1, line.x2), 60);
            EXPECT_EQ(std::max(line.x1, line.x2), 299);
        }
    }
    EXPECT_EQ(vertical, 2);
}

TEST(ChartDrawing, LabelsSitByTheirTicksAndTheBottomAxisIsTitledDate) {
    RecordingSurface s;
    drawChart(s, handMadeLayout(), {}, std::vector<ChartPoint>{});
    const auto* three = s.text("3");
    ASSERT_TRUE(three);
    EXPECT_EQ(three->x, 239 - 3);
    EXPECT_GT(three->y, 245);
    const auto* fifteen = s.text("15.00000");
    ASSERT_TRUE(fifteen);
    EXPECT_EQ(fifteen->y, 140 - 5);
    EXPECT_LT(fifteen->x + 48, 53);
    const auto* date = s.text("Date");
    ASSERT_TRUE(date);
    EXPECT_EQ(date->font, ChartFont::AxisTitle);
    EXPECT_EQ(date->x, 168);
    EXPECT_EQ(date->y, 270);
}

TEST(ChartDrawing, PointsAreOutlinedBlueCirclesInOrderSkippingNullAndOutOfRangePoints) {
    RecordingSurface s;
    const std::vector<ChartPoint> points = {
        {0, 10, false},  {2, 15, false}, {2, 18, true},  // null: not drawn
        {5, 15, false},                                  // right of the bottom axis
        {2, 9.9, false}, {4, 20, false}, {2, 12, false},
    };
    drawChart(s, handMadeLayout(), {}, points);
    ASSERT_EQ(s.circles.size(), 1u + 4u);  // the legend symbol, then the points
    struct Want {
        double x, y;
    };
    const Want want[] = {{60, 239}, {179.5, 139.5}, {299, 40}, {179.5, 199.2}};
    for (size_t i = 0; i < 4; ++i) {
        const auto& c = s.circles[i + 1];
        EXPECT_DOUBLE_EQ(c.x, want[i].x) << i;
        EXPECT_NEAR(c.y, want[i].y, 1e-9) << i;
        EXPECT_EQ(c.radius, 3);
        EXPECT_EQ(c.fill, kChartBlue);
        EXPECT_EQ(c.outline, kChartBlack);
        EXPECT_EQ(c.outlineWidth, 1);
    }
}

TEST(ChartDrawing, OnePointOnAnAxisWithoutExtentIsDrawnAtItsCentre) {
    ChartLayout layout = handMadeLayout();
    layout.bottom.mapping = {2, 2, 60, 299};
    layout.left.mapping = {7, 7, 239, 40};
    RecordingSurface s;
    drawChart(s, layout, {}, std::vector<ChartPoint>{{2, 7, false}});
    ASSERT_EQ(s.circles.size(), 2u);
    EXPECT_DOUBLE_EQ(s.circles[1].x, 179.5);
    EXPECT_DOUBLE_EQ(s.circles[1].y, 139.5);
}

}  // namespace
}  // namespace varnello
