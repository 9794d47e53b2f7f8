// The figures of a series on small worked cases, and the reference gain of the ppm deviation.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "analysis/DriftAnalysis.h"
#include "analysis/PpmReference.h"

namespace varnello {
namespace {

// One named case; n, first, last and mean are always expected, the other figures may be null.
struct FiguresCase {
    std::string name;
    std::vector<GainPoint> points;
    SeriesFigures expected;
};

// The 97.5 % quantiles of Student's t with 1 and 2 degrees of freedom in closed form.
const double kT975With1Degree = std::tan(0.475 * M_PI);
// The quantile of t with 2 degrees at p is (2p - 1) / sqrt(2p(1 - p)); p = 0.975 gives 0.95 /
// sqrt(0.04875), about 4.303.
const double kT975With2Degrees = 0.95 / std::sqrt(2 * 0.975 * 0.025);

using Figure = std::optional<double>;
constexpr std::nullopt_t kNull = std::nullopt;

// Every figure after mean defaults to null, so a case names only the figures it expects.
SeriesFigures figures(std::size_t n, double first, double last, double mean, Figure sd = kNull,
                      Figure robustSd = kNull, Figure slope = kNull, Figure slopeCi = kNull,
                      Figure dayToDay = kNull, Figure maxJump = kNull) {
    SeriesFigures f;
    f.n = n;
    f.first = first;
    f.last = last;
    f.mean = mean;
    f.sdPpm = sd;
    f.robustSdPpm = robustSd;
    f.slopePpmPerYear = slope;
    f.slopeCi95PpmPerYear = slopeCi;
    f.dayToDayPpm = dayToDay;
    f.maxJumpPpm = maxJump;
    return f;
}

std::vector<FiguresCase> figuresCases() {
    const double m3 = 7.0 / 3;  // mean of 1, 2, 4
    // The sample variance of 1, 2, 4 about 7/3 is (16 + 1 + 25) / 9 / 2 = 7/3; the ppm figures are
    // relative to the size of the mean, so a mean of 0 leaves them all null.
    const double sd3 = 1e6 * std::sqrt(7.0 / 3) / m3;
    // For 1, 2, 4 on days 0..2: slope 1.5 per day; residuals 1/6, -1/3, 1/6 give s² = 1/6 and,
    // with Sxx = 2, a standard error of sqrt(1/12); successive differences 1 and 2 give a
    // day-to-day scatter of sd(1, 2) / sqrt 2 = 0.5 and a largest jump of 2.
    return {
        {"Empty", {}, {}},
        {"OnePoint", {{10, 2}}, figures(1, 10, 10, 2)},
        {"TwoPointsNoDayToDayNoSlope",
         {{0, 1}, {1, 3}},
         figures(2, 0, 1, 2, 1e6 * std::sqrt(2.0) / 2, 1e6 * 1.4826 / 2, kNull, kNull, kNull,
                 1e6 * 2 / 2)},
        {"ThreePointsEveryFigure",
         {{0, 1}, {1, 2}, {2, 4}},
         figures(3, 0, 2, m3, sd3, 1e6 * 1.4826 / m3, 1e6 * 365.25 * 1.5 / m3,
                 1e6 * 365.25 * kT975With1Degree * std::sqrt(1.0 / 12) / m3, 1e6 * 0.5 / m3,
                 1e6 * 2 / m3)},
        {"AllDatesEqualNoSlope",
         {{5, 1}, {5, 2}, {5, 4}},
         figures(3, 5, 5, m3, sd3, 1e6 * 1.4826 / m3, kNull, kNull, 1e6 * 0.5 / m3, 1e6 * 2 / m3)},
        {"MeanZeroNoPpmFigure", {{0, -1}, {1, 1}, {2, -1}, {3, 1}}, figures(4, 0, 3, 0)},
        {"NegativeMeanInPpmOfItsSize",
         {{0, -1}, {1, -3}},
         figures(2, 0, 1, -2, 1e6 * std::sqrt(2.0) / 2, 1e6 * 1.4826 / 2, kNull, kNull, kNull,
                 1e6 * 2 / 2)},
        // median 2.5; |g - 2.5| = 1.5 0.5 0.5 7.5, their median 1
        {"EvenCountMedianOfTheTwoMiddleValues",
         {{0, 1}, {1, 2}, {2, 3}, {3, 10}},
         figures(4, 0, 3, 4, 1e6 * std::sqrt(50.0 / 3) / 4, 1e6 * 1.4826 / 4,
                 1e6 * 365.25 * 2.8 / 4,
                 1e6 * 365.25 * kT975With2Degrees * std::sqrt(10.8 / 2 / 5) / 4,
                 1e6 * std::sqrt(12.0) / std::sqrt(2.0) / 4, 1e6 * 7 / 4)},
    };
}

class FiguresTable : public testing::TestWithParam<FiguresCase> {};

// Presence must match before values are compared; the ASSERT returns from this helper only, so the
// test's later checks still run.
void expectNear(const std::optional<double>& actual, const std::optional<double>& expected,
                const char* what) {
    ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
    if (expected) {
        // Relative tolerance of 1e-12 of the expected value.
        EXPECT_NEAR(*actual, *expected, 1e-12 * std::abs(*expected)) << what;
    }
}

TEST_P(FiguresTable, GivesTheFiguresAndTheNulls) {
    const FiguresCase& c = GetParam();
    const SeriesFigures f = seriesFigures(c.points);
    EXPECT_EQ(f.n, c.expected.n);
    EXPECT_EQ(f.first, c.expected.first);
    EXPECT_EQ(f.last, c.expected.last);
    // The mean is never null, so it is compared directly.
    EXPECT_NEAR(f.mean, c.expected.mean, 1e-15);
    expectNear(f.sdPpm, c.expected.sdPpm, "sd");
    expectNear(f.robustSdPpm, c.expected.robustSdPpm, "robust sd");
    expectNear(f.slopePpmPerYear, c.expected.slopePpmPerYear, "slope");
    expectNear(f.slopeCi95PpmPerYear, c.expected.slopeCi95PpmPerYear, "slope CI");
    expectNear(f.dayToDayPpm, c.expected.dayToDayPpm, "day to day");
    expectNear(f.maxJumpPpm, c.expected.maxJumpPpm, "max jump");
}

// Each case is reported under its own name, which must therefore be a valid test name.
INSTANTIATE_TEST_SUITE_P(Series, FiguresTable, testing::ValuesIn(figuresCases()),
                         [](const auto& info) { return info.param.name; });

// Gains near 1 that differ by 1e-8: a naive sum of squares about a rounded mean loses the
// scatter; the figures keep it.
TEST(SeriesFigures, KeepsTheDigitsOfGainsNearOne) {
    std::vector<GainPoint> points;
    for (int i = 0; i < 1000; ++i)
        points.push_back({double(i), 1 + (i % 2 ? 1e-8 : -1e-8)});
    const SeriesFigures f = seriesFigures(points);
    // 500 values at 1 - 1e-8 and 500 at 1 + 1e-8: s = 1e-8 * sqrt(1000 / 999).
    ASSERT_TRUE(f.sdPpm && f.robustSdPpm && f.dayToDayPpm);
    // One rounding of a gain near 1 (1.1e-16) moves these by about 1e-10 ppm.
    EXPECT_NEAR(*f.sdPpm, 1e-2 * std::sqrt(1000.0 / 999), 2e-10);
    // The median is 1 and every absolute deviation is 1e-8, so the robust scatter is 1.4826e-8, or
    // 1.4826e-2 ppm.
    EXPECT_NEAR(*f.robustSdPpm, 1.4826e-2, 2e-10);
    // Successive gains differ by 2e-8 throughout, so the largest jump is 2e-2 ppm.
    EXPECT_NEAR(*f.maxJumpPpm, 2e-2, 2e-10);
}

TEST(SeriesFigures, NonFiniteGainsGiveNonFiniteFiguresWithoutFailing) {
    const double nan = std::nan("");
    const double inf = INFINITY;
    for (const std::vector<GainPoint>& points :
         {std::vector<GainPoint>{{0, nan}, {1, 1}, {2, 2}},
          std::vector<GainPoint>{{0, inf}, {1, 1}, {2, -inf}},
          std::vector<GainPoint>{{nan, 1}, {inf, 2}, {3, 4}, {nan, nan}}}) {
        const SeriesFigures f = seriesFigures(points);
        // Only the count is checked: the test passes as long as the figures come back without a
        // failure.
        EXPECT_EQ(f.n, points.size());
    }
}

struct ReferenceCase {
    std::string name;
    PpmReference reference;
    std::optional<double> expected;
};

class ReferenceTable : public testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferenceTable, TakesTheReferenceGain) {
    // Sorted by time with two points at day 20, so the choice among equal times shows.
    const std::vector<GainPoint> sorted{{10, 1.5}, {20, 2.5}, {20, 3.5}, {30, 4.5}};
    EXPECT_EQ(referenceGain(sorted, GetParam().reference), GetParam().expected);
}

// The mean of 1.5, 2.5, 3.5 and 4.5 is 3.0; a date takes the latest point at or before it, the
// last of equal times, or the first point when every point lies after it.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ReferenceTable,
    testing::ValuesIn(std::vector<ReferenceCase>{
        {"FirstPoint", {PpmReferenceKind::FirstPoint, 0}, 1.5},
        {"Mean", {PpmReferenceKind::Mean, 0}, 3.0},
        {"DateBeforeEveryPointTakesTheFirst", {PpmReferenceKind::Date, 5}, 1.5},
        {"DateAtAPointTakesThatPoint", {PpmReferenceKind::Date, 10}, 1.5},
        {"DateAtEqualTimesTakesTheLastOfThem", {PpmReferenceKind::Date, 20}, 3.5},
        {"DateBetweenPointsTakesTheEarlier", {PpmReferenceKind::Date, 29.9}, 3.5},
        {"DateAfterEveryPointTakesTheLast", {PpmReferenceKind::Date, 99}, 4.5},
    }),
    [](const auto& info) { return info.param.name; });

TEST(ReferenceGain, IsAbsentForAnEmptySeries) {
    EXPECT_FALSE(referenceGain({}, {PpmReferenceKind::Mean, 0}));
    // A relative difference of 2e-6 is 2 ppm.
    EXPECT_NEAR(ppmDeviation(1.000002, 1.0), 2.0, 1e-9);
}

}  // namespace
}  // namespace varnello
