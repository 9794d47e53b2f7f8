/*
 * Tests drawChart by drawing onto a surface that records every call, then checking positions,
 * colours, styles and drawing order. A hand-made layout fixes every pixel: the plot, the axis
 * mappings and the label positions. That makes each expected coordinate computable by hand from
 * the mappings. One overload takes title lines and plain points; the other takes a PointChart with
 * legend series, markers, events, outliers and limit rings. Lines and circles share one running
 * counter, so tests can check what is drawn on top of what.
 */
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
        // Each line's order comes from the counter shared with circles, so a line's order can be
        // compared with a circle's.
        int order;  // among all lines and circles drawn
        // Counts pixels inclusively along the longer direction, so a tick from y 242 to 245 has
        // length 4. The tick test uses this to tell 4-pixel major ticks from 2-pixel minor ones.
        int length() const { return std::max(std::abs(x2 - x1), std::abs(y2 - y1)) + 1; }
    };
    struct Circle {
        double x, y, radius;
        Rgb fill, outline;
        int outlineWidth;
        int order;
    };
    struct Text {
        int x, y;
        ChartFont font;
        Rgb colour;
        std::string text;
    };

    // Fills are stored apart and get no order stamp; the background test expects exactly one.
    void fillRect(const PixelRect& rect, Rgb colour) override { fills.push_back({rect, colour}); }
    void drawLine(int x1, int y1, int x2, int y2, Rgb colour, int width, LineStyle style) override {
        // The post-increment gives the first line or circle order 0 and each later one the next
        // number.
        lines.push_back({x1, y1, x2, y2, colour, width, style, drawn++});
    }
    void drawCircle(double x, double y, double radius, Rgb fill, Rgb outline,
                    int outlineWidth) override {
        circles.push_back({x, y, radius, fill, outline, outlineWidth, drawn++});
    }
    void drawText(int x, int y, ChartFont font, Rgb colour, const std::string& text) override {
        // Texts carry no order stamp, so tests find them by content through text().
        texts.push_back({x, y, font, colour, text});
    }
    // The background test expects exactly this colour over the whole chart.
    Rgb buttonFace() const override { return {212, 208, 200}; }
    int textWidth(ChartFont, const std::string& text) const override {
        // At 6 pixels a character, "Amplifier = 3" measures 78 and "15.00000" measures 48. The
        // centring and placement checks compute expected positions from these widths.
        return 6 * static_cast<int>(text.size());
    }
    int lineHeight(ChartFont) const override { return 10; }

    std::vector<std::pair<PixelRect, Rgb>> fills;
    std::vector<Line> lines;
    std::vector<Circle> circles;
    std::vector<Text> texts;
    int drawn = 0;

    // Returns matches in drawing order, which the marker and event tests rely on when indexing the
    // result.
    std::vector<Line> linesWhere(Rgb colour, LineStyle style) const {
        std::vector<Line> out;
        for (const Line& line : lines)
            if (line.colour == colour && line.style == style) out.push_back(line);
        return out;
    }
    // Returns the first text with that content, or nullptr, so a text that must not be drawn can
    // be checked with EXPECT_FALSE.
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
    // Value 0 falls on pixel 60 and 4 on pixel 299, which is 59.75 pixels a unit. So value 1 maps
    // to 119.75, value 2 to 179.5 and value 1.2 to 131.7.
    layout.bottom.mapping = {0, 4, 60, 299};
    // Each label carries its value, its text and its tick pixel.
    layout.bottom.labels = {{3, "3", 239}, {1, "1", 120}};
    layout.left.minimum = 10;
    layout.left.maximum = 20;
    // The mapping runs upward: 10 falls on pixel 239 and 20 on pixel 40, which is -19.9 pixels a
    // unit. So 15 maps to 139.5 and 12 to 199.2.
    layout.left.mapping = {10, 20, 239, 40};
    layout.left.labels = {{20, "20.00000", 40}, {15, "15.00000", 140}, {10, "10.00000", 239}};
    // "Date" is expected at exactly this rectangle's left and top.
    layout.bottomTitle = {168, 270, 192, 280};
    return layout;
}

TEST(ChartDrawing, BackgroundIsTheButtonFaceOverTheWholeChartAndComesFirst) {
    RecordingSurface s;
    drawChart(s, handMadeLayout(), {"Gain history"}, std::vector<ChartPoint>{});
    ASSERT_EQ(s.fills.size(), 1u);
    // The fill covers the layout's full width and height, not only the plot.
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
    // The title rectangle spans 60..300, 240 pixels. Centring 78 pixels gives 60 + 81 = 141;
    // centring "ab", 12 pixels, gives 60 + 114 = 174, with integer division.
    EXPECT_EQ(first->x, 60 + (240 - 78) / 2);
    EXPECT_EQ(second->x, 60 + (240 - 12) / 2);
    EXPECT_EQ(first->y, 10);
    // The second line sits one 10-pixel line height below the first, which starts at the title
    // rectangle's top.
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
    // "Data" is 4 characters, 24 pixels, and must end inside the legend's right edge at 390.
    EXPECT_LT(data->x + 24, 390);
}

TEST(ChartDrawing, AxisLinesAreBlackTwoPixelsAlongTheBottomAndLeftOfThePlot) {
    RecordingSurface s;
    drawChart(s, handMadeLayout(), {}, std::vector<ChartPoint>{});
    std::vector<RecordingSurface::Line> axes;
    // Axes are picked out by their width alone, so no other drawn line may use kAxisLineWidth.
    for (const auto& line : s.lines)
        if (line.width == kAxisLineWidth) axes.push_back(line);
    ASSERT_EQ(axes.size(), 2u);
    for (const auto& axis : axes) {
        EXPECT_EQ(axis.colour, kChartBlack);
        EXPECT_EQ(axis.style, LineStyle::Solid);
    }
    // The horizontal axis is whichever of the two has equal y ends.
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
    // Solid grey lines are the ticks; dotted grey ones are the grid, tested separately.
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
    // Minor ticks split the gap between the label pixels 120 and 239 into quarters, 29.75 pixels
    // each, and are rounded: 179.5 becomes 180. None are drawn between the plot edge and the first
    // label.
    EXPECT_EQ(bottomMinor, (std::vector<int>{150, 180, 209}));  // 149.75, 179.5, 209.25
    EXPECT_EQ(leftMajor, (std::vector<int>{40, 140, 239}));
    // The left labels at 40, 140 and 239 leave two gaps, each taking three minor ticks.
    EXPECT_EQ(leftMinor.size(), 6u);
}

TEST(ChartDrawing, DottedGreyGridCrossesThePlotAtTheLabelsOfBothAxes) {
    RecordingSurface s;
    drawChart(s, handMadeLayout(), {}, std::vector<ChartPoint>{});
    const auto grid = s.linesWhere(kChartGrey, LineStyle::Dotted);
    // One dotted line per label: two vertical at the bottom labels and three horizontal at the
    // left labels.
    ASSERT_EQ(grid.size(), 5u);
    int vertical = 0;
    for (const auto& line : grid) {
        if (line.x1 == line.x2) {
            ++vertical;
            EXPECT_EQ(std::min(line.y1, line.y2), 40);
            // The grid spans the mapped pixel range 40..239, one short of the plot rectangle's
            // bottom edge at 240.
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
    // The one-character label is 6 pixels wide, so it is centred on its tick by starting 3 pixels
    // left of it.
    EXPECT_EQ(three->x, 239 - 3);
    EXPECT_GT(three->y, 245);
    const auto* fifteen = s.text("15.00000");
    ASSERT_TRUE(fifteen);
    // The left label is centred vertically on its tick pixel, 140, minus half of the 10-pixel line
    // height.
    EXPECT_EQ(fifteen->y, 140 - 5);
    // 48 pixels of text must end before 53, clear of the ticks, which reach at most to 57.
    EXPECT_LT(fifteen->x + 48, 53);
    const auto* date = s.text("Date");
    ASSERT_TRUE(date);
    EXPECT_EQ(date->font, ChartFont::AxisTitle);
    EXPECT_EQ(date->x, 168);
    EXPECT_EQ(date->y, 270);
}

TEST(ChartDrawing, PointsAreOutlinedBlueCirclesInOrderSkippingNullAndOutOfRangePoints) {
    RecordingSurface s;
    // The point (2, 9.9) is skipped because it lies just below the left axis minimum of 10, and
    // the null point is skipped regardless of its position.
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
    // The centres are the unrounded mapped pixels: (2, 12) gives 60 + 2 * 59.75 = 179.5 and 239 -
    // 2 * 19.9 = 199.2.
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
    // With equal minimum and maximum, a value on the axis maps to the middle of the pixel range:
    // (60 + 299) / 2 = 179.5 and (239 + 40) / 2 = 139.5.
    layout.bottom.mapping = {2, 2, 60, 299};
    layout.left.mapping = {7, 7, 239, 40};
    RecordingSurface s;
    drawChart(s, layout, {}, std::vector<ChartPoint>{{2, 7, false}});
    ASSERT_EQ(s.circles.size(), 2u);
    EXPECT_DOUBLE_EQ(s.circles[1].x, 179.5);
    EXPECT_DOUBLE_EQ(s.circles[1].y, 139.5);
}

constexpr Rgb kRed{220, 0, 0};
constexpr Rgb kGreen{0, 150, 0};

// Two series, "NEP 1" red and "NEP 3" green, with a step of each.
PointChart twoSeriesChart() {
    PointChart chart;
    // Series are indexed by their position in this legend: 0 is red and 1 is green.
    chart.setLegend({{"NEP 1", kRed}, {"NEP 3", kGreen}});
    // Each marker pairs a bottom-axis value with a series index, which gives the marker its
    // colour.
    chart.setMarkers({{1, 0}, {2, 1}, {5, 1}});  // the last lies right of the bottom axis
    return chart;
}

TEST(ChartDrawing, LegendHasARowPerSeriesThenOutlierAndStep) {
    ChartLayout layout = handMadeLayout();
    // Four legend rows of 12 pixels give row centres at 110, 122, 134 and 146.
    layout.legend = {300, 100, 390, 100 + 2 * kLegendPadding + 4 * 12};  // rows of 12 pixels
    PointChart chart = twoSeriesChart();
    // The fourth field picks series 1 and the fifth marks the point as an outlier. Its presence
    // adds the Outlier row even though the point itself is off the axes.
    chart.addPoint({5, 15, false, 1, true});  // an outlier, even off the axes
    RecordingSurface s;
    drawChart(s, layout, chart);

    // The text column starts one gap after the last pixel of the step symbol, the widest symbol,
    // so every row's text lines up.
    const int textX = 300 + kLegendPadding + kStepSymbolLength - 1 + kLegendSymbolGap;
    const char* titles[] = {"NEP 1", "NEP 3", "Outlier", "Step"};
    for (int row = 0; row < 4; ++row) {
        const auto* text = s.text(titles[row]);
        ASSERT_TRUE(text) << titles[row];
        EXPECT_EQ(text->x, textX) << titles[row];
        EXPECT_EQ(text->y, 110 + 12 * row - 5) << titles[row];  // centred on the row
        EXPECT_EQ(text->colour, kChartBlack);
    }
    // Circle symbols are centred on the span the step symbol covers.
    const double symbolX = 300 + kLegendPadding + (kStepSymbolLength - 1) / 2.0;
    ASSERT_EQ(s.circles.size(), 2u);  // the outlier point lies off the axes
    EXPECT_EQ(s.circles[0].fill, kRed);
    EXPECT_EQ(s.circles[1].fill, kGreen);
    EXPECT_DOUBLE_EQ(s.circles[0].x, symbolX);
    EXPECT_DOUBLE_EQ(s.circles[0].y, 110);
    EXPECT_DOUBLE_EQ(s.circles[1].y, 122);

    std::vector<RecordingSurface::Line> cross;
    for (const auto& line : s.lines)
        if (line.x1 != line.x2 && line.y1 != line.y2) cross.push_back(line);
    ASSERT_EQ(cross.size(), 2u);
    for (const auto& line : cross) {
        EXPECT_EQ(line.colour, kChartBlack);
        EXPECT_EQ(line.width, kCrossLineWidth);
        EXPECT_EQ(std::abs(line.x2 - line.x1), 2 * kCrossReach);
        EXPECT_EQ(std::abs(line.y2 - line.y1), 2 * kCrossReach);
        // Both cross strokes are centred on the third row's y, 134, the Outlier row.
        EXPECT_EQ(line.y1 + line.y2, 2 * 134);
    }
    const auto dashed = s.linesWhere(kChartBlack, LineStyle::Dashed);
    ASSERT_EQ(dashed.size(), 1u);
    // The step symbol is a dashed black line on the fourth row, 146.
    EXPECT_EQ(dashed[0].y1, 146);
    EXPECT_EQ(dashed[0].y2, 146);
    EXPECT_EQ(dashed[0].x1, 300 + kLegendPadding);
    EXPECT_EQ(dashed[0].length(), kStepSymbolLength);
}

TEST(ChartDrawing, PointsTakeTheirSeriesColourOutliersAreCrossesAndMarkersComeFirst) {
    PointChart chart = twoSeriesChart();
    // (1, 15) is a plain red point, (2, 12) a green outlier, and (3, 18) a plain green point.
    chart.addPoint({1, 15, false, 0, false});
    chart.addPoint({2, 12, false, 1, true});
    chart.addPoint({3, 18, false, 1, false});
    chart.addPoint({3, 19, true, 1, true});  // null: neither drawn nor in the legend
    RecordingSurface s;
    drawChart(s, handMadeLayout(), chart);

    // The markers on the bottom axis (0..4 over pixels 60..299) in their series' colours.
    std::vector<RecordingSurface::Line> markers;
    for (const auto& line : s.lines)
        if (line.style == LineStyle::Dashed && line.x1 == line.x2) markers.push_back(line);
    ASSERT_EQ(markers.size(), 2u);
    // The marker at value 1 is drawn at the rounded pixel, 120. The marker at 5 is off the axis
    // and is not drawn.
    EXPECT_EQ(markers[0].x1, 120);  // 119.75
    EXPECT_EQ(markers[0].colour, kRed);
    EXPECT_EQ(markers[1].x1, 180);  // 179.5
    EXPECT_EQ(markers[1].colour, kGreen);
    for (const auto& marker : markers) {
        EXPECT_EQ(std::min(marker.y1, marker.y2), 40);
        EXPECT_EQ(std::max(marker.y1, marker.y2), 239);
        EXPECT_EQ(marker.width, 1);
    }

    // The legend's two circles, then the two points that are no outliers.
    ASSERT_EQ(s.circles.size(), 4u);
    EXPECT_EQ(s.circles[2].fill, kRed);
    EXPECT_DOUBLE_EQ(s.circles[2].x, 119.75);
    EXPECT_EQ(s.circles[3].fill, kGreen);
    EXPECT_EQ(s.circles[3].outline, kChartBlack);
    // The first point circle is stamped after the last marker, so points are drawn on top of
    // markers.
    EXPECT_GT(s.circles[2].order, markers[1].order);

    // The outlier at (2, 12): pixel (179.5, 199.2), a green cross about its rounded pixel.
    std::vector<RecordingSurface::Line> cross;
    for (const auto& line : s.lines)
        if (line.x1 != line.x2 && line.y1 != line.y2) cross.push_back(line);
    ASSERT_EQ(cross.size(), 4u);  // the legend's, then the point's
    // The first two diagonal strokes belong to the legend's black cross, so they are dropped
    // before checking the point's cross.
    cross.erase(cross.begin(), cross.begin() + 2);
    for (const auto& line : cross) {
        EXPECT_EQ(line.colour, kGreen);
        EXPECT_EQ(line.width, kCrossLineWidth);
    }
    EXPECT_EQ(cross[0].x1 + cross[0].x2, 2 * 180);
    // The cross is centred on the rounded pixel (180, 199), not on (179.5, 199.2).
    EXPECT_EQ(cross[0].y1 + cross[0].y2, 2 * 199);
    EXPECT_EQ(cross[0].x2 - cross[0].x1, 2 * kCrossReach);
    // The first stroke runs left to right with x2 above x1; the second has y1 below y2 by twice
    // the reach.
    EXPECT_EQ(cross[1].y1 - cross[1].y2, 2 * kCrossReach);
    EXPECT_TRUE(s.text("Outlier"));
    EXPECT_TRUE(s.text("Step"));
}

// Events on the bottom axis (0..4 over pixels 60..299) are dotted lines with their label at
// the top, right of the line, a line lower where it would touch the one before, left of the
// line where it would leave the plot; one off the axis is not drawn. Points beyond a limit
// are ringed in its colour.
TEST(ChartDrawing, EventsAreLabelledLinesAndPointsBeyondALimitAreRingedInItsColour) {
    PointChart chart;
    chart.setEvents({{1, "Service"}, {1.2, "Bake-out"}, {3.9, "Board"}, {5, "Off the axis"}});
    chart.addPoint({1, 15, false, 0, false, PointLimit::Within});
    chart.addPoint({2, 12, false, 0, false, PointLimit::BeyondWarning});
    chart.addPoint({3, 18, false, 0, true, PointLimit::BeyondAction});
    RecordingSurface s;
    drawChart(s, handMadeLayout(), chart);

    const auto lines = s.linesWhere(kEventColour, LineStyle::Dotted);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].x1, 120);  // 119.75
    // 60 + 1.2 * 59.75 = 131.7, rounded to 132.
    EXPECT_EQ(lines[1].x1, 132);  // 131.7
    EXPECT_EQ(std::min(lines[0].y1, lines[0].y2), 40);
    EXPECT_EQ(std::max(lines[0].y1, lines[0].y2), 239);
    const auto* service = s.text("Service");
    const auto* bakeOut = s.text("Bake-out");
    const auto* board = s.text("Board");
    ASSERT_TRUE(service && bakeOut && board);
    // Labels start 3 pixels right of their line (120 + 3) and 2 below the plot top, 40.
    EXPECT_EQ(service->x, 123);
    EXPECT_EQ(service->y, 42);
    // "Service" spans 123..165, past where "Bake-out" would start (135), so "Bake-out" drops one
    // 10-pixel line.
    EXPECT_EQ(bakeOut->y, 52);  // "Service" reaches past its left end
    // Value 3.9 maps to 293. "Board" is 30 pixels wide, so 296 + 30 would pass the plot's right at
    // 299; it is placed ending 3 pixels left of its line instead.
    EXPECT_EQ(board->x, 293 - 3 - 30);
    EXPECT_EQ(board->y, 42);
    EXPECT_EQ(service->colour, kEventColour);
    EXPECT_FALSE(s.text("Off the axis"));

    // The legend's circles (the series and the two limits), then the points, each beyond a
    // limit inside a ring of the limit's colour, the outlier a cross of its series' colour.
    std::vector<std::pair<Rgb, double>> circles;
    for (const auto& circle : s.circles)
        circles.emplace_back(circle.fill, circle.radius);
    // After the three legend circles, each point beyond a limit draws its ring first, then the
    // point, so the point sits on top of the ring.
    EXPECT_EQ(circles, (std::vector<std::pair<Rgb, double>>{{kChartBlue, kPointRadius},
                                                            {kWarningColour, kPointRadius},
                                                            {kActionColour, kPointRadius},
                                                            {kChartBlue, kPointRadius},
                                                            {kWarningColour, kLimitRingRadius},
                                                            {kChartBlue, kPointRadius},
                                                            {kActionColour, kLimitRingRadius}}));
    // The warning ring and the point drawn after it share one centre.
    EXPECT_DOUBLE_EQ(s.circles[4].x, s.circles[5].x);
    std::vector<RecordingSurface::Line> cross;
    for (const auto& line : s.lines)
        if (line.x1 != line.x2 && line.y1 != line.y2 && line.colour == kChartBlue)
            cross.push_back(line);
    // Only the outlier's cross is blue; the legend's Outlier symbol is black, so this filter
    // leaves it out.
    EXPECT_EQ(cross.size(), 2u);
    // The outlier's cross comes after its action ring, so it is drawn on top of the ring.
    EXPECT_GT(cross[0].order, s.circles[6].order);
    EXPECT_TRUE(s.text("Beyond warning"));
    EXPECT_TRUE(s.text("Beyond action"));
}

TEST(ChartDrawing, TheDefaultChartDrawsAsTheOneSeriesData) {
    PointChart chart;
    const std::vector<ChartPoint> points = {{1, 15, false}, {2, 12, false}};
    for (const ChartPoint& point : points)
        chart.addPoint(point);
    RecordingSurface fromChart, fromPoints;
    drawChart(fromChart, handMadeLayout(), chart);
    // titleLines() supplies the default chart's title, so both calls get the same title and any
    // difference comes from the two drawing paths.
    drawChart(fromPoints, handMadeLayout(), chart.titleLines(), points);
    ASSERT_EQ(fromChart.circles.size(), fromPoints.circles.size());
    for (size_t i = 0; i < fromChart.circles.size(); ++i) {
        EXPECT_EQ(fromChart.circles[i].x, fromPoints.circles[i].x);
        EXPECT_EQ(fromChart.circles[i].fill, fromPoints.circles[i].fill);
    }
    EXPECT_EQ(fromChart.lines.size(), fromPoints.lines.size());
    EXPECT_EQ(fromChart.texts.size(), fromPoints.texts.size());
}

}  // namespace
}  // namespace varnello
