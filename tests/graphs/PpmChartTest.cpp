/*
 * Tests fillPpmChart, which turns already analysed gain series into a PointChart of deviations in
 * ppm. The series are built by hand with handMade, so the expected values follow from the gains
 * alone: a point's ppm is its gain over the reference gain, less one, times a million. The tests
 * cover how each reference kind picks its gain and titles the chart, and how several series share
 * one chart through colours, legend, markers and outlier flags. They also cover the axis labels,
 * references that cannot be divided by, what filling leaves untouched, and the cycle of series
 * colours.
 */
#include "graphs/PpmChart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/DateTimeValue.h"
#include "graphs/ChartLayout.h"
#include "graphs/ChartTestSupport.h"
#include "graphs/PointChart.h"

namespace varnello {
namespace {

// Whole days are added to this date value, so kMay1 + 0.5 is noon on that day, as the titles below
// show.
const double kMay1 = encodeDate(2021, 5, 1);

// A series analysed by hand: its points in time order, the given outliers flagged, the given
// steps found.
SeriesDrift handMade(std::string instrument, int32_t amplifier, std::vector<GainPoint> points,
                     std::vector<std::size_t> outliers = {}, std::vector<std::size_t> steps = {}) {
    // Outliers are both flagged per point and counted; each step index must lie within points and
    // records that point's time, with 0 for its remaining field.
    SeriesDrift series;
    series.instrument = std::move(instrument);
    series.amplifier = amplifier;
    series.analysis.points = points;
    series.analysis.outlier.assign(points.size(), false);
    for (std::size_t i : outliers)
        series.analysis.outlier[i] = true;
    series.analysis.outliers = outliers.size();
    for (std::size_t i : steps)
        series.analysis.steps.push_back({i, points[i].time, 0});
    return series;
}

std::vector<double> valuesOf(const PointChart& chart) {
    std::vector<double> values;
    for (const ChartPoint& point : chart.points())
        values.push_back(point.y);
    return values;
}

TEST(PpmChart, EachReferenceGivesItsDeviationsAndItsTitleLine) {
    const std::vector<SeriesDrift> series = {
        handMade("NEP", 3, {{kMay1 - 1, 1.0}, {kMay1 + 0.5, 1.000002}, {kMay1 + 2, 0.999999}})};
    struct Case {
        const char* name;
        PpmReference reference;
        std::vector<double> ppm;
        const char* line;
    } cases[] = {
        {"first point", {PpmReferenceKind::FirstPoint}, {0, 2, -1}, "from the first point"},
        {"mean", {PpmReferenceKind::Mean}, {-1 / 3.0, 5 / 3.0, -4 / 3.0}, "from the mean"},
        {"date between points: the last before it",
         {PpmReferenceKind::Date, kMay1 + 1},
         {-2, 0, -3},
         "from the gain at 2021-05-02"},
        {"date at a point's time",
         {PpmReferenceKind::Date, kMay1 + 0.5},
         {-2, 0, -3},
         "from the gain at 2021-05-01T12:00"},
        {"date before every point: the first",
         {PpmReferenceKind::Date, kMay1 - 1.75},
         {0, 2, -1},
         "from the gain at 2021-04-29T06:00"},
    };
    // For kMay1 + 1 the last point before it is the noon one at 1.000002, so the others lie 2 and
    // 3 ppm below it; the title shows the given date, not the point's time.
    for (const Case& c : cases) {
        PointChart chart;
        fillPpmChart(chart, series, c.reference);
        const std::vector<double> values = valuesOf(chart);
        ASSERT_EQ(values.size(), c.ppm.size()) << c.name;
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], c.ppm[i], 1e-5) << c.name << ' ' << i;
        // The first title line names the amplifier, and the second states the reference.
        EXPECT_EQ(chart.titleLines(), (std::vector<std::string>{"Amplifier = 3 (ppm)", c.line}))
            << c.name;
    }
}

TEST(PpmChart, SeveralSeriesTakeTheirPlaceColourOutliersAndStepsWithTheInstrumentInTitles) {
    // Series order, not amplifier number, sets colour and legend place; the title lists the
    // amplifiers 3, 1, 1 as 1, 3, sorted and without repeats.
    const std::vector<SeriesDrift> series = {
        handMade("NEP", 3, {{1, 2.0}, {2, 2.0}, {3, 2.0}}, {}, {1}),
        handMade("NEP", 1, {{1, 4.0}, {2, 4.0}}, {0}),
        handMade("\xC9M", 1, {{2, 1.0}, {3, 1.0}, {4, 1.0}, {5, 1.0}}, {1, 3}, {2, 3}),
    };
    PointChart chart;
    fillPpmChart(chart, series, {});
    EXPECT_EQ(chart.titleLines().front(), "Amplifier = 1, 3 (ppm)");
    EXPECT_EQ(chart.legend(), (std::vector<LegendEntry>{{"NEP 3", ppmSeriesColour(0)},
                                                        {"NEP 1", ppmSeriesColour(1)},
                                                        {"\u00C9M 1", ppmSeriesColour(2)}}));
    // Each marker pairs a step's time with its series index: step 1 of series 0 is at time 2, and
    // steps 2 and 3 of series 2 are at times 4 and 5.
    EXPECT_EQ(chart.markers(), (std::vector<ChartMarker>{{2, 0}, {4, 2}, {5, 2}}));

    std::vector<std::pair<double, uint16_t>> outliers;
    std::vector<int> perSeries(3);
    for (const ChartPoint& point : chart.points()) {
        EXPECT_FALSE(point.isNull);
        ++perSeries.at(point.series);
        if (point.outlier) outliers.push_back({point.x, point.series});
    }
    EXPECT_EQ(perSeries, (std::vector<int>{3, 2, 4}));
    // Outlier indices become times within each series: index 0 of series 1 is time 1, and indices
    // 1 and 3 of series 2 are times 3 and 5.
    EXPECT_EQ(outliers, (std::vector<std::pair<double, uint16_t>>{{1, 1}, {3, 2}, {5, 2}}));

    // One instrument: the amplifier alone.
    fillPpmChart(chart, {series[0], series[1]}, {});
    EXPECT_EQ(chart.legend()[0].title, "3");
    EXPECT_EQ(chart.legend()[1].title, "1");
    EXPECT_EQ(chart.points().size(), 5u);
}

TEST(PpmChart, LabelsTheLeftAxisWithoutTheGainsFiveDecimals) {
    PointChart chart;
    // These gains give deviations of 0, 40 and 10 ppm, so the labels on this axis need no
    // decimals.
    fillPpmChart(chart, {handMade("TRI", 1, {{1, 1.0}, {2, 1.00004}, {3, 1.00001}}, {}, {})}, {});
    const ChartLayout layout =
        computeLayout(chart, 400, 300, RegionalFormats{}, test::FixedTextMeasure{});
    ASSERT_FALSE(layout.left.labels.empty());
    for (const AxisLabel& label : layout.left.labels)
        EXPECT_EQ(label.text.find('.'), std::string::npos) << label.text;
    EXPECT_EQ(PointChart().valuePattern(), "#,##0.00000") << "the gain chart keeps its pattern";
}

TEST(PpmChart, AReferenceOfZeroOrNotFiniteGivesNullPoints) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Zero, negative zero, NaN and infinity as the first point's gain, the reference here, make
    // every point null, yet the series keeps its legend entry.
    for (double reference : {0.0, -0.0, nan, std::numeric_limits<double>::infinity()}) {
        PointChart chart;
        fillPpmChart(chart, {handMade("NEP", 2, {{1, reference}, {2, 1.0}})}, {});
        ASSERT_EQ(chart.points().size(), 2u) << reference;
        for (const ChartPoint& point : chart.points())
            EXPECT_TRUE(point.isNull) << reference;
        // With one instrument, the legend title is the amplifier alone.
        EXPECT_EQ(chart.legend().front().title, "2");
    }
}

TEST(PpmChart, FillingKeepsRangesZoomSizeAndVisibilityAndRepaintsOnce) {
    PointChart chart;
    chart.addPoint(7, 7);
    chart.setRange(AxisId::Left, {-5, 5, false});
    chart.saveRanges();
    chart.setZoomed(true);
    chart.setSize(640, 400);
    chart.setVisible(false);
    // Taken before filling, to show that the fill leaves the axis ranges as they were.
    const AxisRanges ranges = chart.ranges();
    int repaints = 0;
    chart.setRepaintListener([&] { ++repaints; });

    fillPpmChart(chart, {handMade("NEP", 2, {{1, 1.0}, {2, 1.0}})}, {});
    // Filling clears the chart and adds points, yet it repaints only once.
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(chart.ranges(), ranges);
    EXPECT_TRUE(chart.savedRanges().has_value());
    EXPECT_TRUE(chart.zoomed());
    EXPECT_EQ(chart.width(), 640);
    EXPECT_EQ(chart.height(), 400);
    EXPECT_FALSE(chart.visible());
    EXPECT_EQ(chart.points().size(), 2u);  // the old point is gone
}

TEST(PpmChart, TenDistinctColoursBlueFirstThenAgain) {
    std::set<std::tuple<int, int, int>> distinct;
    for (std::size_t i = 0; i < 10; ++i) {
        const Rgb c = ppmSeriesColour(i);
        distinct.insert({c.red, c.green, c.blue});
        // Colours repeat every ten series.
        EXPECT_EQ(ppmSeriesColour(i + 10), c);
    }
    EXPECT_EQ(distinct.size(), 10u);
    EXPECT_EQ(ppmSeriesColour(0), (Rgb{0, 0, 255}));
}

}  // namespace
}  // namespace varnello
