/*
 * Checks PointChart on its own: its defaults, the order in which it keeps points, how repaint
 * holds nest, and that saved ranges are kept from the first save and restored once.
 */
#include "graphs/PointChart.h"

#include <gtest/gtest.h>

#include <vector>

namespace varnello {
namespace {

// Lists the y values in the chart's point order, so the place each point took can be checked.
std::vector<double> ysOf(const PointChart& chart) {
    std::vector<double> ys;
    for (const ChartPoint& p : chart.points())
        ys.push_back(p.y);
    return ys;
}

TEST(PointChart, StartsWithItsTitleVisibleAndAutomatic) {
    const PointChart chart;
    EXPECT_EQ(chart.titleLines(), std::vector<std::string>{"Gain history"});
    EXPECT_TRUE(chart.visible());
    EXPECT_EQ(chart.seriesTitle(), "Data");
    EXPECT_TRUE(chart.points().empty());
    for (const AxisRange& range : chart.ranges())
        EXPECT_TRUE(range.automatic);
    EXPECT_FALSE(chart.savedRanges());
    EXPECT_FALSE(chart.zoomed());
}

TEST(PointChart, PointsGoAfterThoseWithAnEqualOrSmallerX) {
    PointChart chart;
    chart.addPoint(2, 1);
    chart.addPoint(1, 2);
    // The true marks the point as null; it still takes its place by x.
    chart.addPoint(2, 3, true);
    EXPECT_EQ(ysOf(chart), (std::vector<double>{2, 1, 3}));
    // Points added after the list was read in order keep the rule.
    chart.addPoint(1, 4);
    chart.addPoint(3, 5);
    chart.addPoint(2, 6);
    // Trace: 4, at x 1, lands after 2, the earlier x 1; 6, at x 2, lands after 3 but before 5 at x
    // 3.
    EXPECT_EQ(ysOf(chart), (std::vector<double>{2, 4, 1, 3, 6, 5}));
    // Index 3 is the null point that was added with y 3.
    EXPECT_TRUE(chart.points()[3].isNull);

    chart.clear();
    EXPECT_TRUE(chart.points().empty());
}

TEST(PointChart, RepaintsOnChangesAndOnceOnTheLastResume) {
    PointChart chart;
    int repaints = 0;
    chart.setRepaintListener([&] { ++repaints; });
    chart.setTitleLines({"A", "B"});
    chart.setVisible(false);
    // With no hold, each of the two changes repaints once.
    EXPECT_EQ(repaints, 2);

    chart.holdRepaint();
    chart.holdRepaint();
    chart.clear();
    chart.addPoint(1, 1);
    // Holds nest as a count: only the resume that brings the count back to zero repaints, and it
    // does so once for all the changes made while held.
    chart.resumeRepaint();
    EXPECT_EQ(repaints, 2);
    chart.resumeRepaint();
    EXPECT_EQ(repaints, 3);
    chart.resumeRepaint();  // unmatched: ignored
    EXPECT_EQ(repaints, 3);
}

TEST(PointChart, SavedRangesArePendingUntilRestored) {
    PointChart chart;
    chart.saveRanges();
    chart.setRange(AxisId::Left, {1, 2, false});
    chart.saveRanges();  // the first save stays
    chart.setRange(AxisId::Left, {3, 4, false});
    // Restoring brings back the state of the first save, when the left axis was still automatic,
    // and returns true; with nothing pending, the next restore returns false.
    EXPECT_TRUE(chart.restoreSavedRanges());
    EXPECT_TRUE(chart.range(AxisId::Left).automatic);
    EXPECT_FALSE(chart.restoreSavedRanges());
}

}  // namespace
}  // namespace varnello
