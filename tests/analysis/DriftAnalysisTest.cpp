// Steps, segments and outliers of a series: small cases, and the detection rates on synthetic
// series made with a fixed seed.

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "analysis/DriftAnalysis.h"

namespace varnello {
namespace {

// Daily points from day 40000 at gain 1.01 with white noise of `noisePpm`, a drift in ppm per
// year, and the given level changes in ppm starting at the given indexes.
struct Synthetic {
    std::vector<GainPoint> points;
    std::vector<std::size_t> steps;
};

Synthetic makeSeries(std::mt19937_64& random, std::size_t n, double noisePpm,
                     double driftPpmPerYear,
                     const std::vector<std::pair<std::size_t, double>>& steps) {
    std::normal_distribution<double> noise(0, noisePpm);
    Synthetic s;
    double level = 0;
    std::size_t next = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (next < steps.size() && steps[next].first == i) level += steps[next++].second;
        const double ppm = level + driftPpmPerYear * double(i) / 365.25 + noise(random);
        s.points.push_back({40000.0 + double(i), 1.01 * (1 + 1e-6 * ppm)});
    }
    for (const auto& step : steps)
        s.steps.push_back(step.first);
    return s;
}

TEST(AnalyseDrift, SmallSeriesHaveOneSegmentAndNoStep) {
    const DriftAnalysis empty = analyseDrift({}, {});
    EXPECT_TRUE(empty.points.empty() && empty.segments.empty() && empty.steps.empty());
    EXPECT_EQ(empty.figures.n, 0u);
    for (const std::vector<GainPoint>& points :
         {std::vector<GainPoint>{{1, 1}}, std::vector<GainPoint>{{1, 1}, {2, 3}},
          std::vector<GainPoint>{{1, 1}, {1, 5}, {1, 1}}}) {
        const DriftAnalysis a = analyseDrift(points, {});
        ASSERT_EQ(a.segments.size(), 1u);
        EXPECT_EQ(a.segments[0].begin, 0u);
        EXPECT_EQ(a.segments[0].end, points.size());
        EXPECT_TRUE(a.steps.empty());
        EXPECT_EQ(a.outliers, 0u);
        EXPECT_EQ(a.figures.n, points.size());
    }
}

TEST(AnalyseDrift, SortsStablyByTime) {
    const DriftAnalysis a = analyseDrift({{3, 1}, {1, 2}, {2, 3}, {1, 4}, {2, 5}}, {});
    const std::vector<GainPoint> expected{{1, 2}, {1, 4}, {2, 3}, {2, 5}, {3, 1}};
    EXPECT_EQ(a.points, expected);
    EXPECT_EQ(a.figures.first, 1);
    EXPECT_EQ(a.figures.last, 3);
}

TEST(AnalyseDrift, NonFinitePointsNeitherCrashNorHang) {
    const double nan = std::nan("");
    std::mt19937_64 random(7);
    Synthetic s = makeSeries(random, 200, 3, 10, {{100, 50}});
    s.points[10].gain = nan;
    s.points[50].gain = INFINITY;
    s.points[150].time = nan;
    s.points[160].time = -INFINITY;
    const DriftAnalysis a = analyseDrift(s.points, {});
    EXPECT_EQ(a.points.size(), 200u);
    ASSERT_FALSE(a.segments.empty());
    EXPECT_EQ(a.segments.back().end, 200u);
    for (const std::vector<GainPoint>& odd :
         {std::vector<GainPoint>{{nan, nan}}, std::vector<GainPoint>{{0, nan}, {1, nan}, {2, nan}},
          std::vector<GainPoint>(50, GainPoint{INFINITY, INFINITY})})
        EXPECT_EQ(analyseDrift(odd, {}).segments.size(), 1u);
}

TEST(AnalyseDrift, FindsAStepAndSizesItFromBothLines) {
    std::mt19937_64 random(11);
    const Synthetic s = makeSeries(random, 120, 2, 20, {{60, 40}});
    const DriftAnalysis a = analyseDrift(s.points, {});
    ASSERT_EQ(a.steps.size(), 1u);
    EXPECT_EQ(a.steps[0].index, 60u);
    EXPECT_EQ(a.steps[0].time, s.points[60].time);
    EXPECT_NEAR(a.steps[0].sizePpm, 40, 3);
    ASSERT_EQ(a.segments.size(), 2u);
    EXPECT_EQ(a.segments[0].end, 60u);
    EXPECT_EQ(a.segments[1].begin, 60u);
    EXPECT_EQ(a.segments[1].figures.n, 60u);
    ASSERT_TRUE(a.segments[0].figures.slopePpmPerYear);
    EXPECT_NEAR(*a.segments[0].figures.slopePpmPerYear, 20, 15);
}

// A point left out of the step search belongs to the segment of the point before it.
TEST(AnalyseDrift, AnOutlierAtAStepStaysInTheEarlierSegment) {
    std::mt19937_64 random(11);
    Synthetic s = makeSeries(random, 120, 2, 20, {{60, 40}});
    s.points[60].gain *= 1 - 200e-6;
    const DriftAnalysis a = analyseDrift(s.points, {});
    ASSERT_EQ(a.steps.size(), 1u);
    EXPECT_EQ(a.steps[0].index, 61u);
    EXPECT_EQ(a.segments[0].end, 61u);
    EXPECT_TRUE(a.outlier[60]);
    EXPECT_EQ(a.outliers, 1u);
}

TEST(AnalyseDrift, AnOutlierMakesNoStepAndIsFlaggedAndCanBeLeftOut) {
    std::mt19937_64 random(5);
    Synthetic s = makeSeries(random, 100, 2, 0, {});
    s.points[40].gain *= 1 + 100e-6;  // 50 noise levels
    const DriftAnalysis counted = analyseDrift(s.points, {});
    EXPECT_TRUE(counted.steps.empty());
    EXPECT_EQ(counted.outliers, 1u);
    EXPECT_TRUE(counted.outlier[40]);
    ASSERT_TRUE(counted.figures.maxJumpPpm);
    EXPECT_GT(*counted.figures.maxJumpPpm, 90);

    const DriftAnalysis excluded = analyseDrift(s.points, {.excludeOutliers = true});
    EXPECT_EQ(excluded.outliers, 1u);
    EXPECT_EQ(excluded.figures.n, 99u);
    EXPECT_EQ(excluded.segments[0].figures.n, 99u);
    EXPECT_LT(*excluded.figures.maxJumpPpm, 20);
}

TEST(AnalyseDrift, ASegmentWhoseMedianResidualIsZeroFlagsNoOutlier) {
    // Residuals 1 -2 1 0 0 0 0 from the flat line at 10: the median absolute residual is 0.
    const DriftAnalysis a = analyseDrift(
        {{0, 11}, {1, 8}, {2, 11}, {3, 10}, {4, 10}, {5, 10}, {6, 10}}, {.outlierK = 1});
    EXPECT_EQ(a.outliers, 0u);
}

// A gross outlier among few calibrations: the line of the kept points does not lean towards
// it, so it stands out whatever the segment's length and wherever it lies.
TEST(AnalyseDrift, AGrossOutlierInAShortSegmentIsFlagged) {
    struct Case {
        std::size_t n;
        std::size_t at;
    } cases[] = {{6, 0}, {7, 3}, {8, 3}, {8, 7}, {9, 4}, {12, 11}};
    for (const Case& c : cases) {
        std::mt19937_64 random(c.n * 100 + c.at);
        Synthetic s = makeSeries(random, c.n, 1, 0, {});
        s.points[c.at].gain *= 1 + 10'000e-6;
        const DriftAnalysis a = analyseDrift(s.points, {});
        EXPECT_TRUE(a.outlier[c.at]) << c.n << " points, the outlier at " << c.at;
    }
}

// Points on a straight line differ from its fit by rounding alone: no outlier.
TEST(AnalyseDrift, RoundingFromAStraightLineIsNoScatter) {
    for (std::size_t n : {3, 4, 7, 30}) {
        std::vector<GainPoint> points;
        for (std::size_t i = 0; i < n; ++i)
            points.push_back({44318.5 + double(i), 1.0 + 1e-5 * double(i)});
        EXPECT_EQ(analyseDrift(points, {}).outliers, 0u) << n;
    }
}

// A minimum segment of any size is taken without harm; longer than half the points, it leaves
// no room for a step.
TEST(AnalyseDrift, AnyMinimumSegmentIsHarmless) {
    std::mt19937_64 random(3);
    const Synthetic s = makeSeries(random, 3000, 1, 0, {{1500, 40}});
    for (std::size_t minimum : {std::size_t{100}, std::size_t{1501}, std::size_t{10'000},
                                std::numeric_limits<std::size_t>::max() / 2 + 1,
                                std::numeric_limits<std::size_t>::max()}) {
        const DriftAnalysis a = analyseDrift(s.points, {.minimumSegment = minimum});
        EXPECT_EQ(a.steps.size(), minimum == 100 ? 1u : 0u) << minimum;
        EXPECT_EQ(a.figures.n, 3000u);
    }
}

// Service events split the series; the step search runs within the pieces, and an event is an
// explained step where the whole series has a step within one calibration of it. The series
// has a 40 ppm step at index 60 and daily points from day 40000.
TEST(AnalyseDrift, ServiceEventsSplitTheSeriesAndExplainTheStepsAtThem) {
    struct Case {
        const char* name;
        std::vector<ServiceMark> events;
        std::vector<std::size_t> bounds;                         // segment begins after the first
        std::vector<std::pair<std::size_t, bool>> steps;         // index, explained
        std::vector<std::pair<std::size_t, std::string>> kinds;  // segment, its event's kind
    };
    const std::vector<Case> cases{
        {"none", {}, {60}, {{60, false}}, {}},
        {"at the step", {{40060, "Board change"}}, {60}, {{60, true}}, {{1, "Board change"}}},
        {"between calibrations", {{40059.5, "Service"}}, {60}, {{60, true}}, {{1, "Service"}}},
        {"one calibration late", {{40061, "Service"}}, {61}, {{61, true}}, {{1, "Service"}}},
        {"without a step", {{40090, "Bake-out"}}, {60, 90}, {{60, false}}, {{2, "Bake-out"}}},
        {"two at one point: the earliest",
         {{40060, "Note"}, {40059.2, "Board change"}},
         {60},
         {{60, true}},
         {{1, "Board change"}}},
        {"before and after the range",
         {{39000, "Service"}, {40200, "Service"}},
         {60},
         {{60, false}},
         {}},
        {"at the first point", {{40000, "Service"}}, {60}, {{60, false}}, {}},
    };
    std::mt19937_64 random(11);
    const Synthetic s = makeSeries(random, 120, 2, 20, {{60, 40}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DriftAnalysis a = analyseDrift(s.points, {}, c.events);
        std::vector<std::size_t> bounds;
        std::vector<std::pair<std::size_t, std::string>> kinds;
        for (std::size_t i = 0; i < a.segments.size(); ++i) {
            if (i > 0) bounds.push_back(a.segments[i].begin);
            if (a.segments[i].event) kinds.emplace_back(i, a.segments[i].event->kind);
        }
        std::vector<std::pair<std::size_t, bool>> steps;
        for (const DriftStep& step : a.steps)
            steps.emplace_back(step.index, step.explained);
        EXPECT_EQ(bounds, c.bounds);
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(kinds, c.kinds);
    }
}

// A step found within a piece, away from the event, stays unexplained; the event's own step is
// explained; both have sizes from the lines either side.
TEST(AnalyseDrift, AStepWithinAPieceIsUnexplained) {
    std::mt19937_64 random(3);
    const Synthetic s = makeSeries(random, 200, 2, 0, {{60, 40}, {140, -30}});
    const std::vector<ServiceMark> events{{40140, "Resistor change"}};
    const DriftAnalysis a = analyseDrift(s.points, {}, events);
    ASSERT_EQ(a.steps.size(), 2u);
    EXPECT_EQ(a.steps[0].index, 60u);
    EXPECT_FALSE(a.steps[0].explained);
    EXPECT_NEAR(a.steps[0].sizePpm, 40, 3);
    EXPECT_EQ(a.steps[1].index, 140u);
    EXPECT_TRUE(a.steps[1].explained);
    EXPECT_NEAR(a.steps[1].sizePpm, -30, 3);
}

TEST(AnalyseSeries, AnalysesEachSeriesWithinTheRangeAndLeavesOutTheEmptyOnes) {
    const std::vector<GainSeries> series = {
        {"NEP", 1, {{3, 1.0}, {1, 1.1}, {2, 1.2}, {9, 1.3}}, {}},
        {"NEP", 2, {{5, 2.0}}, {}},
        {"TRI", 1, {{2, 3.0}}, {}}};
    const DriftSettings settings{.outlierK = 3, .minimumSegment = 2};
    const std::vector<SeriesDrift> all = analyseSeries(series, std::nullopt, settings);
    ASSERT_EQ(all.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(all[i].instrument, series[i].instrument);
        EXPECT_EQ(all[i].amplifier, series[i].amplifier);
        EXPECT_EQ(all[i].analysis.points, analyseDrift(series[i].points, settings).points);
    }

    // Both ends belong to the range; NEP 2 has no point in it.
    const std::vector<SeriesDrift> within = analyseSeries(series, DateRange{2, 3}, settings);
    ASSERT_EQ(within.size(), 2u);
    EXPECT_EQ(within[0].analysis.points, (std::vector<GainPoint>{{2, 1.2}, {3, 1.0}}));
    EXPECT_EQ(within[1].instrument, "TRI");
}

// Synthetic series as the detection-rate claim describes them: daily points, white noise of
// 1-10 ppm, drift up to 30 ppm per year, steps of 5 noise levels or more, segments of 30 points
// or more.
TEST(StepDetectionRates, FindStepsInPlaceAndFewFalseOnes) {
    std::mt19937_64 random(20260101);
    std::uniform_real_distribution<double> noiseLevel(1, 10);
    std::uniform_real_distribution<double> drift(-30, 30);
    std::uniform_int_distribution<std::size_t> segment(30, 100);
    std::uniform_real_distribution<double> levels(5, 8);
    std::bernoulli_distribution up(0.5);

    std::size_t steps = 0, found = 0, falseInStepped = 0;
    for (int series = 0; series < 150; ++series) {
        const double noise = noiseLevel(random);
        std::vector<std::pair<std::size_t, double>> planned;
        std::size_t at = segment(random);
        while (at + 30 <= 600) {
            planned.push_back({at, (up(random) ? 1 : -1) * levels(random) * noise});
            at += segment(random);
        }
        const Synthetic s = makeSeries(random, 600, noise, drift(random), planned);
        const DriftAnalysis a = analyseDrift(s.points, {});
        std::vector<bool> matched(a.steps.size(), false);
        for (std::size_t truth : s.steps) {
            ++steps;
            for (std::size_t k = 0; k < a.steps.size(); ++k) {
                const auto distance = std::abs(double(a.steps[k].index) - double(truth));
                if (!matched[k] && distance <= 2) {
                    matched[k] = true;
                    ++found;
                    break;
                }
            }
        }
        falseInStepped += std::count(matched.begin(), matched.end(), false);
    }

    std::size_t quietPoints = 0, falseSteps = 0;
    for (int series = 0; series < 100; ++series) {
        const Synthetic s = makeSeries(random, 1000, noiseLevel(random), drift(random), {});
        quietPoints += s.points.size();
        falseSteps += analyseDrift(s.points, {}).steps.size();
    }

    // Steps near an injected outlier would be made by it; others are the false steps above.
    std::size_t outliers = 0, outliersFlagged = 0, outlierSteps = 0, stepsAtOutliers = 0,
                outlierPoints = 0;
    std::uniform_int_distribution<std::size_t> place(0, 499);
    std::uniform_real_distribution<double> outlierSize(20, 60);
    for (int series = 0; series < 60; ++series) {
        const double noise = noiseLevel(random);
        Synthetic s = makeSeries(random, 500, noise, drift(random), {});
        std::vector<std::size_t> injected;
        for (int o = 0; o < 5; ++o) {
            const std::size_t i = place(random);
            if (std::find(injected.begin(), injected.end(), i) != injected.end()) continue;
            injected.push_back(i);
            s.points[i].gain *= 1 + (up(random) ? 1 : -1) * 1e-6 * outlierSize(random) * noise;
        }
        const DriftAnalysis a = analyseDrift(s.points, {});
        outlierPoints += s.points.size();
        outlierSteps += a.steps.size();
        for (const DriftStep& step : a.steps)
            for (std::size_t i : injected)
                stepsAtOutliers += std::abs(double(step.index) - double(i)) <= 2 ? 1 : 0;
        outliers += injected.size();
        for (std::size_t i : injected)
            outliersFlagged += a.outlier[i] ? 1 : 0;
    }

    const double foundRate = double(found) / double(steps);
    const double falsePer1000 = 1000.0 * double(falseSteps) / double(quietPoints);
    std::cout << "steps found within two points: " << found << " of " << steps << " ("
              << 100 * foundRate << " %); extra steps on stepped series: " << falseInStepped
              << "\nfalse steps without steps: " << falseSteps << " in " << quietPoints
              << " points (" << falsePer1000 << " per 1,000)\noutliers flagged: " << outliersFlagged
              << " of " << outliers << "; steps on series with outliers: " << outlierSteps << " in "
              << outlierPoints << " points, at an outlier: " << stepsAtOutliers << "\n";
    RecordProperty("found_percent", std::to_string(100 * foundRate));
    RecordProperty("false_per_1000_points", std::to_string(falsePer1000));
    EXPECT_GE(foundRate, 0.95);
    EXPECT_LE(falsePer1000, 1.0);
    EXPECT_EQ(stepsAtOutliers, 0u);
    EXPECT_LE(1000.0 * double(outlierSteps) / double(outlierPoints), 1.0);
    EXPECT_EQ(outliersFlagged, outliers);
}

}  // namespace
}  // namespace varnello
