/*
 * Checks computeLayout on PointChart data through a fixed text measure of 6 pixels a character and
 * 13 a line, so every box, length and label count can be worked out by hand. Each test builds a
 * chart in one of two ways. It either adds points and lets the axes fit them, or uses fixedChart
 * to set both ranges by hand. It then reads the plot, title and legend rectangles and each axis's
 * range, step, label limit, pixel mapping and labels. Labels run from the highest value down. On
 * the bottom axis, day 0 is 30/12/1899.
 */
#include "graphs/ChartLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/DateTimeValue.h"
#include "graphs/ChartTestSupport.h"

namespace varnello {
namespace {

const test::FixedTextMeasure kMeasure;
// Default formats give "," thousands, "." decimals and dd/MM/yyyy dates, going by the expected
// texts; kGerman swaps the two separators.
const RegionalFormats kDefault;
const RegionalFormats kGerman{',', '.', "dd.MM.yyyy", "HH:mm:ss", "HH:mm"};

// Date-times are counted in days, so a second is 1/86,400 of one and 10 seconds is about 1.157e-4.
constexpr double kSecond = 1.0 / 86'400;
constexpr double kMillisecond = kSecond / 1000;
constexpr double kMinute = 60 * kSecond;

// 1000 x 600 with one line of title: with left labels no wider than "10.00000" the plot runs
// from x 84 to 919 (L = 835) and from y 41 to 540 (L = 499).
ChartLayout layOut(const PointChart& chart, const RegionalFormats& formats = kDefault,
                   int width = 1000, int height = 600) {
    // computeLayout takes the size before the formats; the helper reorders them so most tests can
    // leave the size at 1000 x 600.
    return computeLayout(chart, width, height, formats, kMeasure);
}

// The ranges are set by hand, so the points, all at (0, 0), matter only through their count, which
// the left step rule reads: one point raises a step of 0.5 to 1, forty do not.
PointChart fixedChart(AxisRange bottom, AxisRange left = {0, 10, false}, int points = 1) {
    PointChart chart;
    for (int i = 0; i < points; ++i)
        chart.addPoint(0, 0);
    chart.setRange(AxisId::Bottom, bottom);
    chart.setRange(AxisId::Left, left);
    return chart;
}

// Keeps the layout's order, so front() is the highest label and back() the lowest.
std::vector<std::string> textsOf(const AxisLayout& axis) {
    std::vector<std::string> texts;
    for (const AxisLabel& label : axis.labels)
        texts.push_back(label.text);
    return texts;
}

TEST(ChartLayout, MarginsTitleLegendAndPlot) {
    const ChartLayout layout = layOut(fixedChart({0, 60, false}));
    // The title line is 13 pixels high and the title has 12 characters.
    EXPECT_EQ(layout.title.top, 24);  // 4 % of 600
    EXPECT_EQ(layout.title.height(), 13);
    EXPECT_EQ(layout.title.width(), 6 * 12);
    // The title is centred over the plot, not over the whole picture, to within a pixel of
    // rounding.
    EXPECT_NEAR(layout.title.left + layout.title.right, layout.plot.left + layout.plot.right, 1);
    EXPECT_EQ(layout.legend.right, 970);                   // 3 % of 1000 from the right
    EXPECT_EQ(layout.legend.width(), 4 + 7 + 4 + 24 + 4);  // circle and "Data"
    EXPECT_LT(layout.plot.right, layout.legend.left);
    // The plot is two pixels in from the 84 and 540 of the header note, which the axis lines take,
    // so the lengths are 919 - 86 = 833 and 538 - 41 = 497.
    EXPECT_EQ(layout.plot, (PixelRect{86, 41, 919, 538}));  // the axis lines stand outside
    EXPECT_EQ(layout.bottom.length, 833);
    EXPECT_EQ(layout.left.length, 497);
    EXPECT_EQ(layout.bottomTitle.width(), 6 * 4);  // "Date"
    // The bottom title keeps the same 4 % margin from the foot of the picture as the title keeps
    // from its top.
    EXPECT_LE(layout.bottomTitle.bottom, 600 - 24);
}

// Rows of 13 pixels (the line height) in a box of 4-pixel paddings; the symbol column is a
// circle's 7 pixels wide, or the step line's 15 when the chart has markers.
TEST(ChartLayout, TheLegendHasARowPerSeriesAndForOutliersAndStepsAsWideAsItsWidestTitle) {
    struct Case {
        const char* name;
        std::vector<LegendEntry> legend;
        bool outlier;
        bool nullOutlier;
        bool markers;
        int rows;
        int symbol;
        int widestTitle;
    } cases[] = {
        {"default", {}, false, false, false, 1, 7, 4},
        {"two series", {{"NEP 3", {}}, {"NEP 12", {}}}, false, false, false, 2, 7, 6},
        {"outlier", {{"3", {}}}, true, false, false, 2, 7, 7},
        {"a null outlier shows none", {{"3", {}}}, false, true, false, 1, 7, 1},
        {"steps", {{"3", {}}, {"4", {}}}, false, false, true, 3, 15, 4},
        {"all", {{"Amplifier 10", {}}}, true, false, true, 3, 15, 12},
    };
    for (const Case& c : cases) {
        PointChart chart;
        chart.setLegend(c.legend);
        chart.addPoint({40000, 1, false, 0, false});
        // The second point is an outlier whenever either flag is set, and null only for
        // nullOutlier, so a null outlier must not add the "Outlier" row; for "all" the width is 4
        // + 15 + 4 + 6 x 12 + 4 = 99 and the height 8 + 3 x 13 = 47.
        chart.addPoint({40001, 2, c.nullOutlier, 0, c.outlier || c.nullOutlier});
        if (c.markers) chart.setMarkers({{40000.5, 0}});
        const ChartLayout layout = layOut(chart);
        EXPECT_EQ(layout.legend.height(), 2 * 4 + 13 * c.rows) << c.name;
        EXPECT_EQ(layout.legend.width(), 4 + c.symbol + 4 + 6 * c.widestTitle + 4) << c.name;
        EXPECT_EQ(layout.legend.right, 970) << c.name;
        EXPECT_EQ(layout.plot.right, layout.legend.left - 8) << c.name;
        // The legend is centred on the plot's height to within a pixel.
        EXPECT_NEAR(layout.legend.top + layout.legend.bottom, layout.plot.top + layout.plot.bottom,
                    1)
            << c.name;
    }
}

TEST(ChartLayout, OnePointSitsAtTheCentreWithOneLabelOnEachAxis) {
    PointChart chart;
    // Noon, so a zero-length range labels the point with its time rather than its date.
    const double x = encodeDate(2024, 3, 5) + 0.5;
    chart.addPoint(x, 1234.5);
    const ChartLayout layout = layOut(chart);
    EXPECT_EQ(layout.bottom.minimum, x);
    EXPECT_EQ(layout.bottom.maximum, x);
    EXPECT_EQ(layout.left.minimum, 1234.5);
    EXPECT_EQ(layout.left.maximum, 1234.5);
    // With minimum equal to maximum the mapping puts the only value in the middle of each axis.
    EXPECT_EQ(layout.bottom.mapping.toPixel(x), (layout.plot.left + layout.plot.right) / 2.0);
    EXPECT_EQ(layout.left.mapping.toPixel(1234.5), (layout.plot.top + layout.plot.bottom) / 2.0);
    ASSERT_EQ(layout.bottom.labels.size(), 1u);
    EXPECT_EQ(layout.bottom.labels[0].value, x);
    EXPECT_EQ(layout.bottom.labels[0].text, "12:00");  // a range of 0 days shows times
    ASSERT_EQ(layout.left.labels.size(), 1u);
    // Left labels always show five decimals and thousands separators.
    EXPECT_EQ(layout.left.labels[0].text, "1,234.50000");
    EXPECT_NEAR(layout.left.labels[0].position, (layout.plot.top + layout.plot.bottom) / 2.0, 0.5);
}

TEST(ChartLayout, AutomaticRangesKeepTheOuterPointsFourPixelsIn) {
    PointChart chart;
    chart.addPoint(100, 5);
    chart.addPoint(103, 1);
    // Counted, the null point would stretch the ranges to 200 and 1000.
    chart.addPoint(200, 1000, true);  // null points are left out of the fit
    const ChartLayout layout = layOut(chart);
    // The fit widens each range by four pixels' worth of value, so 100 and 103 land 4 pixels
    // inside the plot's ends.
    EXPECT_NEAR(layout.bottom.mapping.toPixel(100), layout.plot.left + 4, 1e-9);
    EXPECT_NEAR(layout.bottom.mapping.toPixel(103), layout.plot.right - 4, 1e-9);
    EXPECT_NEAR(layout.left.mapping.toPixel(1), layout.plot.bottom - 4, 1e-9);
    EXPECT_NEAR(layout.left.mapping.toPixel(5), layout.plot.top + 4, 1e-9);
}

TEST(ChartLayout, AnEmptySeriesHasNoLabels) {
    PointChart chart;
    // With only a null point there is nothing to fit, so the range collapses to a single value and
    // no labels are made.
    chart.addPoint(1, 1, true);
    const ChartLayout layout = layOut(chart);
    EXPECT_TRUE(layout.bottom.labels.empty());
    EXPECT_TRUE(layout.left.labels.empty());
    EXPECT_EQ(layout.bottom.minimum, layout.bottom.maximum);
}

TEST(ChartLayout, BottomLabelsShowTimesUpToOneDayAndDatesBeyond) {
    struct Case {
        const char* name;
        double apart;
        size_t textLength;
        char separator;
    } cases[] = {
        {"12 hours apart: times", 0.5, 5, ':'},
        {"3 days apart: dates", 3, 10, '/'},
    };
    for (const Case& c : cases) {
        PointChart chart;
        chart.addPoint(45'000, 1);
        chart.addPoint(45'000 + c.apart, 2);
        const ChartLayout layout = layOut(chart);
        ASSERT_FALSE(layout.bottom.labels.empty()) << c.name;
        for (const std::string& text : textsOf(layout.bottom)) {
            EXPECT_EQ(text.size(), c.textLength) << c.name << ": " << text;
            // Times are "HH:mm" and dates "dd/MM/yyyy", so both have their separator at index 2.
            EXPECT_EQ(text[2], c.separator) << c.name << ": " << text;
        }
    }
}

TEST(ChartLayout, BottomStepsFollowTheStepRule) {
    // Dates are 60 px wide (M = 13 along 835 px), times 30 px (M = 25).
    struct Case {
        const char* name;
        double range;
        double step;
    } cases[] = {
        {"10 seconds: 1, 2, 5 times a power of ten in days below a second", 10 * kSecond, 5e-6},
        {"half a day: the step table", 0.5, 30 * kMinute},
        {"60 days", 60, 7},
        {"300 days", 300, 30},
        {"10 years", 3652, 365},
        {"40 years: doubled past a year", 14'610, 1460},
    };
    const double start = encodeDate(2024, 1, 1);
    for (const Case& c : cases) {
        const ChartLayout layout = layOut(fixedChart({start, start + c.range, false}));
        EXPECT_DOUBLE_EQ(layout.bottom.step, c.step) << c.name;
        ASSERT_FALSE(layout.bottom.labels.empty()) << c.name;
        // From the largest multiple of the step not above the maximum, down to the minimum.
        const AxisLabel& first = layout.bottom.labels.front();
        const AxisLabel& last = layout.bottom.labels.back();
        EXPECT_LE(first.value, start + c.range) << c.name;
        // The first label is the largest multiple of the step not above the maximum, and the last
        // is the smallest not below the minimum.
        EXPECT_GT(first.value + c.step, start + c.range) << c.name;
        EXPECT_GE(last.value, start) << c.name;
        EXPECT_LT(last.value - c.step, start) << c.name;
        // Labels are whole multiples of the step counted from day 0, not from the range's start.
        EXPECT_NEAR(std::remainder(first.value, c.step), 0, 1e-9) << c.name;
    }
}

TEST(ChartLayout, WeekStepsFallOnSaturdaysAndMonthStepsCountFromTheOrigin) {
    const double start = encodeDate(2024, 1, 1);
    const ChartLayout weeks = layOut(fixedChart({start, start + 60, false}));
    const std::vector<std::string> weekTexts = textsOf(weeks.bottom);
    // Day 0 was a Saturday, so multiples of 7 fall on Saturdays: 1 January 2024 is day 45,292, and
    // the first multiple at or above it is 45,297.
    EXPECT_EQ(weekTexts.back(), "06/01/2024");  // a Saturday
    EXPECT_EQ(weekTexts.front(), "24/02/2024");
    // From 45,297 up to 45,346, the last multiple not past 45,352, there are 8 labels.
    EXPECT_EQ(weekTexts.size(), 8u);

    const ChartLayout months = layOut(fixedChart({start, start + 300, false}));
    const std::vector<std::string> monthTexts = textsOf(months.bottom);
    EXPECT_EQ(monthTexts.back(), "09/01/2024");  // day 45,300 = 1,510 x 30
    EXPECT_EQ(monthTexts[monthTexts.size() - 2], "08/02/2024");
}

TEST(ChartLayout, BottomLabelsBeforeTheOriginAreEmpty) {
    // A 60-day range gives a week step, and its labels run from 49 down to -7, since -14 is below
    // the minimum.
    const ChartLayout layout = layOut(fixedChart({-10, 50, false}));
    EXPECT_EQ(layout.bottom.step, 7);
    EXPECT_EQ(layout.bottom.labels.back().value, -7);
    // Values before day 0 keep their place but get no text, while day 0 itself still gets a date.
    EXPECT_EQ(layout.bottom.labels.back().text, "");
    EXPECT_EQ(layout.bottom.labels[layout.bottom.labels.size() - 2].text, "30/12/1899");
}

TEST(ChartLayout, NoLabelsAtTenThousandStepsOrMore) {
    // Only empty texts: W = 0, so the step stays at a millionth of the range.
    const ChartLayout negative = layOut(fixedChart({-10, -5, false}));
    EXPECT_TRUE(negative.bottom.labels.empty());
    // Too short for one label: M = 0 and the smallest step.
    const ChartLayout flat = layOut(fixedChart({0, 60, false}), kDefault, 1000, 60);
    EXPECT_EQ(flat.left.labelLimit, 0);
    // With M = 0 the step falls to its floor of 1e-12, and 10 / 1e-12 steps is far past the limit.
    EXPECT_EQ(flat.left.step, 1e-12);
    EXPECT_TRUE(flat.left.labels.empty());
}

TEST(ChartLayout, LabelsNeverOutnumberOnePerTenPixelsPlusOne) {
    constexpr double kFiveMilliseconds = 0.005 * kSecond;
    struct Case {
        const char* name;
        std::vector<double> xs;  // automatic bottom axis
        int width;
    } cases[] = {
        // Before the origin every text is empty, so the label size gives no limit.
        {"5 ms apart on 29 December 1899", {-0.5, -0.5 + kFiveMilliseconds}, 1000},
        {"the same on a narrow chart", {-0.5, -0.5 + kFiveMilliseconds}, 120},
        {"2 ms on a chart too narrow for one label", {45'000, 45'000 + 2 * kMillisecond}, 90},
    };
    for (const Case& c : cases) {
        PointChart chart;
        for (double x : c.xs)
            chart.addPoint(x, 1);
        const ChartLayout layout = layOut(chart, kDefault, c.width);
        for (const AxisLayout* axis : {&layout.bottom, &layout.left}) {
            EXPECT_LE(axis->labels.size(), static_cast<size_t>(axis->length / 10 + 1))
                << c.name << ", axis length " << axis->length;
        }
    }
}

TEST(ChartLayout, HugeAndTinyValuesGiveFiniteAxesWithThePointsOnThem) {
    constexpr double kMax = std::numeric_limits<double>::max();
    const double afterOne = std::nextafter(1.0, 2.0);
    const double tiny = std::numeric_limits<double>::denorm_min();
    struct Case {
        const char* name;
        std::vector<double> ys;
        // 1 and its next double, or two subnormals, differ by far less than 1e-12, so no multiple
        // of the step need fall between them.
        bool labelled;  // spans finer than the smallest step (1e-12) may hold no multiple
    } cases[] = {
        {"-1e308 and 1e308", {-1e308, 1e308}, true},
        {"the largest doubles", {-kMax, kMax}, true},
        {"the largest double alone", {kMax, kMax}, true},
        {"1 and the next double", {1.0, afterOne}, false},
        {"the smallest subnormals", {tiny, 2 * tiny}, false},
    };
    for (const Case& c : cases) {
        PointChart chart;
        for (size_t i = 0; i < c.ys.size(); ++i)
            chart.addPoint(45'000 + static_cast<double>(i), c.ys[i]);
        const ChartLayout layout = layOut(chart);
        EXPECT_TRUE(std::isfinite(layout.left.minimum)) << c.name;
        EXPECT_TRUE(std::isfinite(layout.left.maximum)) << c.name;
        // A span such as 1e308 - (-1e308) overflows to infinity, yet the axis ends must stay
        // finite and ordered.
        EXPECT_LE(layout.left.minimum, layout.left.maximum) << c.name;
        for (double y : c.ys) {
            const double pixel = layout.left.mapping.toPixel(y);
            EXPECT_GE(pixel, layout.plot.top) << c.name << " " << y;
            EXPECT_LE(pixel, layout.plot.bottom) << c.name << " " << y;
        }
        if (c.ys.front() != c.ys.back()) {
            // Larger values sit higher, so the first and lower value must map to a larger y pixel.
            EXPECT_GT(layout.left.mapping.toPixel(c.ys.front()),
                      layout.left.mapping.toPixel(c.ys.back()))
                << c.name << ": the points stand apart";
        }
        if (c.labelled) {
            ASSERT_FALSE(layout.left.labels.empty()) << c.name;
            if (c.ys.front() != c.ys.back()) {
                // One step below the lowest label must already be under the axis minimum, so the
                // labels reach down to it.
                EXPECT_LT(layout.left.labels.back().value - layout.left.step, layout.left.minimum)
                    << c.name << ": the labels run down to the axis minimum";
            }
        }
    }
}

TEST(ChartLayout, ANarrowRangeFarFromZeroStillGetsItsLabels) {
    // The multiples of the step are beyond 2^53 here, where counting them one by one as
    // doubles would stand still.
    const ChartLayout layout = layOut(fixedChart({0, 60, false}, {1e6, 1e6 + 1e-9, false}));
    EXPECT_DOUBLE_EQ(layout.left.step, 5e-11);
    ASSERT_GE(layout.left.labels.size(), 2u);
    EXPECT_LE(layout.left.labels.front().value, 1e6 + 1e-9);
    EXPECT_GE(layout.left.labels.back().value, 1e6);
    for (size_t i = 1; i < layout.left.labels.size(); ++i) {
        // Strictly falling values show that each label is a distinct multiple.
        EXPECT_LT(layout.left.labels[i].value, layout.left.labels[i - 1].value);
    }
}

TEST(ChartLayout, LeftLabelTexts) {
    struct Case {
        double value;
        const RegionalFormats& formats;
        const char* text;
    } cases[] = {
        {1, kDefault, "1.00000"},        {1234, kDefault, "1,234.00000"},
        {1234, kGerman, "1.234,00000"},  {-1234567.125, kDefault, "-1,234,567.12500"},
        {0.000004, kDefault, "0.00000"},
    };
    for (const Case& c : cases) {
        const ChartLayout layout =
            layOut(fixedChart({0, 60, false}, {c.value, c.value, false}), c.formats);
        ASSERT_EQ(layout.left.labels.size(), 1u) << c.text;
        EXPECT_EQ(layout.left.labels[0].text, c.text);
    }
}

TEST(ChartLayout, LeftStepsFollowTheStepRule) {
    // A line of label text is 13 px high: M = 36 along 499 px.
    struct Case {
        const char* name;
        double maximum;
        int points;
        double step;
        const char* top;
    } cases[] = {
        {"raised to 1 for few points", 10, 1, 1, "10.00000"},
        {"not raised for more points than M", 10, 40, 0.5, "10.00000"},
        {"range / (M + 1) moved up to 5", 100, 1, 5, "100.00000"},
        {"below one", 0.5, 1, 0.02, "0.50000"},
        {"thousands", 2500, 1, 100, "2,500.00000"},
    };
    for (const Case& c : cases) {
        const ChartLayout layout =
            layOut(fixedChart({0, 60, false}, {0, c.maximum, false}, c.points));
        EXPECT_EQ(layout.left.labelLimit, 36) << c.name;
        EXPECT_DOUBLE_EQ(layout.left.step, c.step) << c.name;
        ASSERT_FALSE(layout.left.labels.empty()) << c.name;
        EXPECT_EQ(layout.left.labels.front().text, c.top) << c.name;
        EXPECT_EQ(layout.left.labels.back().text, "0.00000") << c.name;
        // The zero label lies exactly on the plot's bottom edge, where the range starts.
        EXPECT_EQ(layout.left.labels.back().position, layout.plot.bottom) << c.name;
    }
}

TEST(ChartLayout, RoundsHalvesToEven) {
    // Exact halves go to the even neighbour, -2.5 included; other values round to the nearest.
    const double cases[][2] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-2.5, -2}, {2.4, 2}, {2.6, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(roundHalfEven(c[0]), c[1]) << c[0];
}

}  // namespace
}  // namespace varnello
