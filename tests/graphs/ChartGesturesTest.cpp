/*
 * Tests ChartGestures, which turns presses, moves, releases and wheel steps over a laid-out chart
 * into axis-range changes on a PointChart. A left drag zooms or undoes, a right drag pans, and the
 * wheel shifts the vertical axes. Gestures work from the last layout passed to setLayout, so the
 * fixture recomputes the layout after each change before the next gesture uses pixel positions. A
 * repaint listener counts repaints. Further tests drive degenerate data and extreme pointer
 * coordinates, and check that any fixed range stays finite with a positive extent.
 */
#include "graphs/ChartGestures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>

#include "graphs/ChartLayout.h"
#include "graphs/ChartTestSupport.h"

namespace varnello {
namespace {

const test::FixedTextMeasure kMeasure;

class ChartGesturesTest : public ::testing::Test {
  protected:
    ChartGesturesTest() {
        chart.addPoint(45'000, 10);
        chart.addPoint(45'010, 20);
        chart.setRepaintListener([this] { ++repaints; });
        relayout();
    }

    void relayout() {
        // The fixed text measure makes label sizes, and so the plot rectangle, the same on every
        // run.
        layout = computeLayout(chart, 1000, 600, RegionalFormats{}, kMeasure);
        gestures.setLayout(layout);
    }

    void drag(MouseButton button, int x, int y, int dx, int dy) {
        gestures.press(button, x, y);
        gestures.move(x + dx / 2, y + dy / 2);
        gestures.move(x + dx, y + dy);
        // The relayout after release lets the next centreX or centreY read the zoomed or restored
        // plot.
        gestures.release(button, x + dx, y + dy);
        relayout();
    }

    int centreX() const { return (layout.plot.left + layout.plot.right) / 2; }
    int centreY() const { return (layout.plot.top + layout.plot.bottom) / 2; }

    PointChart chart;
    ChartGestures gestures{chart};
    ChartLayout layout;
    int repaints = 0;
};

TEST_F(ChartGesturesTest, DragsDecideByTheirSizeAndHorizontalDirection) {
    struct Case {
        const char* name;
        int dx;
        int dy;
        bool zooms;
    } cases[] = {
        {"16 right", 16, 40, false},       {"16 down", 40, 16, false},
        {"16 up", 40, -16, false},         {"17 right 17 down", 17, 17, true},
        {"17 right 17 up", 17, -17, true},
    };
    // A drag zooms only when it moves more than 16 pixels right and more than 16 pixels up or
    // down. Any other release on a never-zoomed chart leaves the axes automatic with nothing
    // saved.
    for (const Case& c : cases) {
        PointChart fresh;
        ChartGestures g(fresh);
        g.setLayout(layout);
        g.press(MouseButton::Left, centreX(), centreY());
        g.release(MouseButton::Left, centreX() + c.dx, centreY() + c.dy);
        EXPECT_EQ(fresh.zoomed(), c.zooms) << c.name;
        EXPECT_EQ(fresh.range(AxisId::Bottom).automatic, !c.zooms) << c.name;
        EXPECT_EQ(fresh.savedRanges().has_value(), c.zooms) << c.name;
    }
}

TEST_F(ChartGesturesTest, ZoomTakesTheRectangleAndUndoRestores) {
    const int x = centreX(), y = centreY();
    gestures.press(MouseButton::Left, x, y);
    gestures.move(x + 50, y + 40);
    EXPECT_EQ(gestures.rubberBand(), (PixelRect{x, y, x + 50, y + 40}));
    gestures.move(x + 100, y - 60);
    // The band is normalised: moving above the press point makes the release y its top and the
    // press y its bottom.
    EXPECT_EQ(gestures.rubberBand(), (PixelRect{x, y - 60, x + 100, y}));
    // Moves with the left button pressed repaint nothing; only the release repaints, exactly once.
    EXPECT_EQ(repaints, 0);
    const ChartLayout before = layout;
    gestures.release(MouseButton::Left, x + 100, y - 60);
    EXPECT_FALSE(gestures.rubberBand());
    EXPECT_EQ(repaints, 1);
    EXPECT_TRUE(chart.zoomed());

    const AxisRange bottom{before.bottom.mapping.toValue(x), before.bottom.mapping.toValue(x + 100),
                           false};
    // The press pixel y lies below y - 60, so it gives the smaller left value, which becomes the
    // minimum.
    const AxisRange left{before.left.mapping.toValue(y), before.left.mapping.toValue(y - 60),
                         false};
    EXPECT_EQ(chart.range(AxisId::Bottom), bottom);
    EXPECT_EQ(chart.range(AxisId::Top), bottom);
    EXPECT_EQ(chart.range(AxisId::Left), left);
    EXPECT_EQ(chart.range(AxisId::Right), left);

    // A second zoom keeps the first saved ranges; undo returns to automatic ones.
    relayout();
    // The second zoom must not overwrite the saved ranges. The leftward drag that follows restores
    // those from before the first zoom, which the check on the bottom minimum confirms.
    drag(MouseButton::Left, centreX(), centreY(), 30, 30);
    drag(MouseButton::Left, centreX(), centreY(), -17, -17);
    EXPECT_FALSE(chart.zoomed());
    EXPECT_FALSE(chart.savedRanges());
    for (const AxisRange& range : chart.ranges())
        EXPECT_TRUE(range.automatic);
    EXPECT_EQ(layout.bottom.minimum, before.bottom.minimum);
}

TEST_F(ChartGesturesTest, ARefillKeepsTheZoomUntilUndone) {
    drag(MouseButton::Left, centreX(), centreY(), 60, 60);
    const AxisRanges zoomed = chart.ranges();
    // Clearing and refilling while repaints are held must leave the user's fixed ranges as they
    // were.
    chart.holdRepaint();
    chart.clear();
    chart.addPoint(50'000, 3);
    chart.resumeRepaint();
    relayout();
    EXPECT_EQ(chart.ranges(), zoomed);
    EXPECT_EQ(layout.bottom.minimum, zoomed[0].minimum);

    drag(MouseButton::Left, centreX(), centreY(), -20, 20);
    EXPECT_TRUE(chart.range(AxisId::Bottom).automatic);
    // After undo, the single point at 50,000 lies within a pixel of the plot's horizontal centre.
    EXPECT_NEAR(layout.bottom.mapping.toPixel(50'000), centreX(), 1);
}

TEST_F(ChartGesturesTest, PanFollowsThePointerUntilItLeavesThePlot) {
    const ChartLayout before = layout;
    const double perPixelX = (before.bottom.maximum - before.bottom.minimum) / before.bottom.length;
    const double perPixelY = (before.left.maximum - before.left.minimum) / before.left.length;
    const int x = centreX(), y = centreY();
    gestures.press(MouseButton::Right, x, y);
    EXPECT_FALSE(gestures.rubberBand());
    gestures.move(x + 20, y - 10);  // drag right and up: the values move with the pointer
    // Dragging 20 pixels right lowers both bottom ends by 20 pixels' worth of value; the top axis
    // follows.
    EXPECT_NEAR(chart.range(AxisId::Bottom).minimum, before.bottom.minimum - 20 * perPixelX, 1e-9);
    EXPECT_NEAR(chart.range(AxisId::Top).maximum, before.bottom.maximum - 20 * perPixelX, 1e-9);
    EXPECT_NEAR(chart.range(AxisId::Left).minimum, before.left.minimum - 10 * perPixelY, 1e-9);
    EXPECT_FALSE(chart.range(AxisId::Right).automatic);
    EXPECT_FALSE(chart.zoomed());
    // A pan saves ranges for undo without counting as a zoom.
    EXPECT_TRUE(chart.savedRanges());

    // Once the pointer leaves the plot, the pan stops, and later moves change nothing.
    gestures.move(layout.plot.right + 5, y);  // out of the plot: the pan ends
    const AxisRanges panned = chart.ranges();
    gestures.move(x, y);
    EXPECT_EQ(chart.ranges(), panned);

    // Undo returns to the ranges from before the pan.
    drag(MouseButton::Left, x, y, -30, 30);
    EXPECT_TRUE(chart.range(AxisId::Left).automatic);
}

TEST_F(ChartGesturesTest, WheelShiftsTheVerticalAxesByThreePercent) {
    const double extent = layout.left.maximum - layout.left.minimum;
    const double minimum = layout.left.minimum;
    gestures.wheel(1);
    EXPECT_NEAR(chart.range(AxisId::Left).minimum, minimum + 0.03 * extent, 1e-9);
    EXPECT_FALSE(chart.range(AxisId::Left).automatic);
    EXPECT_EQ(chart.range(AxisId::Right), chart.range(AxisId::Left));
    EXPECT_TRUE(chart.range(AxisId::Bottom).automatic);
    gestures.wheel(-3);
    // Each step moves both ends by 3% of the extent, so after +1 then -3, the net -2 steps leave
    // the maximum 6% of the extent lower.
    EXPECT_NEAR(chart.range(AxisId::Left).maximum, minimum + extent - 0.06 * extent, 1e-9);
}

TEST_F(ChartGesturesTest, OnlyThePlotAxesAndTitleStartGestures) {
    struct Case {
        const char* name;
        int x;
        int y;
        bool starts;
    } cases[] = {
        {"plot", centreX(), centreY(), true},
        {"title", (layout.title.left + layout.title.right) / 2, layout.title.top + 1, true},
        {"bottom labels", centreX(), layout.plot.bottom + 8, true},
        {"left labels", layout.plot.left - 10, centreY(), true},
        {"legend", layout.legend.left + 2, layout.legend.top + 2, false},
        {"corner", 2, 2, false},
    };
    for (const Case& c : cases) {
        ChartGestures g(chart);
        g.setLayout(layout);
        g.press(MouseButton::Left, c.x, c.y);
        EXPECT_EQ(g.rubberBand().has_value(), c.starts) << c.name;
        // Every release 40 pixels left of its press is an undo, so only the four drags that start
        // produce a repaint.
        g.release(MouseButton::Left, c.x - 40, c.y - 40);
    }
    EXPECT_FALSE(chart.zoomed());
    EXPECT_EQ(repaints, 4);  // each started drag to the left undoes, which repaints
}

TEST_F(ChartGesturesTest, UndoAfterTheWheelRestoresTheAutomaticAxes) {
    gestures.wheel(2);
    relayout();
    EXPECT_FALSE(chart.range(AxisId::Left).automatic);
    ASSERT_TRUE(chart.savedRanges());
    drag(MouseButton::Left, centreX(), centreY(), -30, 30);
    for (const AxisRange& range : chart.ranges())
        EXPECT_TRUE(range.automatic);

    // A zoom after the wheel keeps the ranges from before the wheel.
    gestures.wheel(-1);
    relayout();
    drag(MouseButton::Left, centreX(), centreY(), 40, 40);
    // A zoom after the wheel keeps the ranges saved by the wheel, so this undo restores the
    // automatic axes from before the wheel.
    drag(MouseButton::Left, centreX(), centreY(), -40, 40);
    for (const AxisRange& range : chart.ranges())
        EXPECT_TRUE(range.automatic);
}

// Every axis the chart holds fixed has finite limits, the maximum above the minimum.
void expectHoldableRanges(const PointChart& chart, const std::string& name) {
    for (const AxisRange& range : chart.ranges()) {
        // Automatic axes are skipped; only ranges the chart holds fixed must be finite and
        // ordered.
        if (range.automatic) continue;
        EXPECT_TRUE(std::isfinite(range.minimum) && std::isfinite(range.maximum)) << name;
        EXPECT_LT(range.minimum, range.maximum) << name;
    }
}

TEST_F(ChartGesturesTest, NoGestureFixesAnAxisWithoutExtent) {
    constexpr double kMax = std::numeric_limits<double>::max();
    struct Series {
        const char* name;
        std::vector<std::pair<double, double>> points;
        bool gainsOneApartStandApart;  // on the automatic left axis, after points are added
    } series[] = {
        {"empty", {}, true},
        {"one point", {{45'000, 5}}, true},
        {"equal gains", {{45'000, 5}, {45'001, 5}, {45'002, 5}}, true},
        {"equal dates", {{45'000, 5}, {45'000, 6}}, true},
        {"the largest gains", {{45'000, -kMax}, {45'001, kMax}}, false},
    };
    struct Gesture {
        const char* name;
        std::function<void(ChartGestures&, const ChartLayout&)> run;
    } gestureCases[] = {
        {"wheel down", [](ChartGestures& g, const ChartLayout&) { g.wheel(1); }},
        {"wheel up far", [](ChartGestures& g, const ChartLayout&) { g.wheel(-INT_MAX); }},
        {"zoom",
         [](ChartGestures& g, const ChartLayout& l) {
             g.press(MouseButton::Left, l.plot.left + 10, l.plot.top + 10);
             g.release(MouseButton::Left, l.plot.left + 40, l.plot.top + 40);
         }},
        {"pan",
         [](ChartGestures& g, const ChartLayout& l) {
             g.press(MouseButton::Right, l.plot.left + 10, l.plot.top + 10);
             g.move(l.plot.left + 30, l.plot.top + 30);
             g.release(MouseButton::Right, l.plot.left + 30, l.plot.top + 30);
         }},
    };
    for (const Series& s : series) {
        for (const Gesture& gesture : gestureCases) {
            const std::string name = std::string(s.name) + ", " + gesture.name;
            PointChart fresh;
            for (const auto& [x, y] : s.points)
                fresh.addPoint(x, y);
            ChartGestures g(fresh);
            const ChartLayout before = computeLayout(fresh, 1000, 600, RegionalFormats{}, kMeasure);
            g.setLayout(before);
            gesture.run(g, before);
            expectHoldableRanges(fresh, name);

            // Points added afterwards spread over the plot instead of meeting at its centre.
            fresh.addPoint(50'000, 1);
            fresh.addPoint(50'010, 2);
            const ChartLayout after = computeLayout(fresh, 1000, 600, RegionalFormats{}, kMeasure);
            // The spread check runs only while the left axis is still automatic, and is skipped
            // for the series of the two largest gains.
            if (s.gainsOneApartStandApart && fresh.range(AxisId::Left).automatic) {
                EXPECT_NE(after.left.mapping.toPixel(1), after.left.mapping.toPixel(2)) << name;
            }
        }
    }
}

TEST_F(ChartGesturesTest, ZoomsFinerThanTheValuesPrecisionKeepAnAxisWithExtent) {
    PointChart fine;
    fine.addPoint(45'000, 1234567890.123456);
    // The second gain is the next representable double above the first, so the two values differ
    // by a single step of precision.
    fine.addPoint(45'001, std::nextafter(1234567890.123456, 2e9));
    ChartGestures g(fine);
    for (int zoom = 0; zoom < 40; ++zoom) {
        const ChartLayout l = computeLayout(fine, 1000, 600, RegionalFormats{}, kMeasure);
        g.setLayout(l);
        const int x = (l.plot.left + l.plot.right) / 2;
        const int y = (l.plot.top + l.plot.bottom) / 2;
        g.press(MouseButton::Left, x, y);
        g.release(MouseButton::Left, x + 17, y + 17);
        // Forty successive 17-by-17 zooms from the centre must each leave every fixed range with a
        // positive, finite extent.
        expectHoldableRanges(fine, "zoom " + std::to_string(zoom));
    }
}

TEST_F(ChartGesturesTest, DragsToTheEndsOfTheIntRangeAreOrdinaryDrags) {
    struct Case {
        const char* name;
        int x;
        int y;
        bool zoomed;  // after a zoom to the centre and this drag from the centre
    } cases[] = {
        {"to the smallest ints: undo", INT_MIN, INT_MIN, false},
        {"left and down to the ends: undo", INT_MIN, INT_MAX, false},
        {"to the largest ints: zoom", INT_MAX, INT_MAX, true},
    };
    for (const Case& c : cases) {
        PointChart fresh;
        fresh.addPoint(45'000, 10);
        fresh.addPoint(45'010, 20);
        ChartGestures g(fresh);
        g.setLayout(layout);
        g.press(MouseButton::Left, centreX(), centreY());
        // A first 30-by-30 zoom saves ranges, so each drag after it either undoes back to
        // automatic or zooms again.
        g.release(MouseButton::Left, centreX() + 30, centreY() + 30);
        g.setLayout(computeLayout(fresh, 1000, 600, RegionalFormats{}, kMeasure));
        g.press(MouseButton::Left, centreX(), centreY());
        g.move(c.x, c.y);
        // A drag that goes far outside the chart still shows a rubber band.
        EXPECT_TRUE(g.rubberBand()) << c.name;
        g.release(MouseButton::Left, c.x, c.y);
        EXPECT_EQ(fresh.zoomed(), c.zoomed) << c.name;
        expectHoldableRanges(fresh, c.name);

        // A press at the ends of the range starts nothing.
        g.press(MouseButton::Right, INT_MIN, INT_MAX);
        EXPECT_FALSE(g.panning()) << c.name;
    }
}

}  // namespace
}  // namespace varnello
