// The parts of the step search: the pre-screen's window median, the candidate screen on series
// of several shapes, and the pruned optimal partitioning against an exhaustive search.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "analysis/PreScreen.h"
#include "analysis/Segmentation.h"

namespace varnello::analysis {
namespace {

// The pre-screen as its rule reads, with a sorted copy of every window.
std::vector<bool> screenedOneByOne(const std::vector<GainPoint>& points, double k, std::size_t h,
                                   double noise) {
    // gains holds only the points with a finite gain and time, in their given order; index maps
    // each of them back to its position in points.
    std::vector<double> gains;
    std::vector<std::size_t> index;
    // Starts every point as screened, so a point with a non-finite gain or time stays true without
    // any window being looked at.
    std::vector<bool> screened(points.size(), true);
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!std::isfinite(points[i].gain) || !std::isfinite(points[i].time)) continue;
        gains.push_back(points[i].gain);
        index.push_back(i);
    }
    for (std::size_t j = 0; j < gains.size(); ++j) {
        // The window is clamped at both ends: with h = 2, j = 0 gives [0, 3), three values. A
        // reach longer than the series makes every window the whole series.
        const std::size_t from = j >= h ? j - h : 0;
        const std::size_t to = std::min(gains.size(), j + h + 1);
        std::vector<double> window(gains.begin() + long(from), gains.begin() + long(to));
        std::sort(window.begin(), window.end());
        const std::size_t m = window.size();
        // Of an even count, the median is the mean of the two middle values: 1, 2, 3, 10 gives
        // 2.5.
        const double median = m % 2 ? window[m / 2] : (window[m / 2 - 1] + window[m / 2]) / 2;
        // Strictly greater: with k = 5 and noise = 1, a gain exactly 5 from its window median is
        // kept.
        screened[index[j]] = std::abs(gains[j] - median) > k * noise;
    }
    return screened;
}

TEST(PreScreen, LeavesOutWhatTheWindowMedianSaysForEveryReach) {
    std::mt19937_64 random(17);
    std::normal_distribution<double> noise(0, 1);
    std::bernoulli_distribution outlier(0.05);
    std::vector<GainPoint> points;
    for (int i = 0; i < 1500; ++i) {
        // A slow rise of 0.01 per point, unit noise, and a level 30 higher on points 200..399,
        // 600..799 and so on.
        double gain = 100 + 0.01 * i + noise(random) + (i % 400 < 200 ? 0 : 30);
        if (outlier(random)) gain += 20 * noise(random);
        // Every 97th point, 16 in all, has no gain, so the screen's handling of gaps is compared
        // too.
        if (i % 97 == 0) gain = std::nan("");
        points.push_back({double(i), gain});
    }
    for (std::size_t h : {std::size_t{2}, std::size_t{5}, std::size_t{32}, std::size_t{33},
                          std::size_t{200}, std::size_t{1499}, std::size_t{5000}}) {
        const std::vector<bool> expected = screenedOneByOne(points, 5, h, 1);
        EXPECT_EQ(preScreened(points, 5, h, 1), expected) << "reach " << h;
        EXPECT_GT(std::count(expected.begin(), expected.end(), true), 15) << "reach " << h;
    }
}

// Series of 2,000 points with white noise of 1 in the given shape, in noise units.
std::vector<GainPoint> shaped(const std::function<double(double)>& shape) {
    // A fixed seed, so every run and every shape sees the same noise.
    std::mt19937_64 random(29);
    std::normal_distribution<double> noise(0, 1);
    std::vector<GainPoint> points;
    for (int i = 0; i < 2000; ++i)
        points.push_back({40000.0 + i, shape(i) + noise(random)});
    return points;
}

// A drift that bends, turns or waves is no step: few places pass the candidate screen, so the
// partitioning over them stays fast. A step on a steep drift passes.
TEST(CandidateScreen, PassesStepsButNotDriftsOfAnyShape) {
    struct Case {
        const char* name;
        std::function<double(double)> shape;
    } quiet[] = {
        {"straight", [](double x) { return x; }},
        {"rise and fall", [](double x) { return x < 1000 ? x : 2000 - x; }},
        {"sine", [](double x) { return 50 * std::sin(x / 100); }},
        {"parabola", [](double x) { return 1e-3 * (x - 1000) * (x - 1000); }},
    };
    for (const Case& c : quiet) {
        const std::vector<GainPoint> points = shaped(c.shape);
        const SegmentCost cost(points, 1);
        // At most 99 of the 2,000 places may pass for each drift shape.
        EXPECT_LT(candidateBoundaries(cost, 5, 5).size(), 100u) << c.name;
    }

    // A step of 6 noise units at point 700 on a drift of 2 per point; place 700 itself must be a
    // candidate.
    const std::vector<GainPoint> stepped =
        shaped([](double x) { return 2 * x + (x >= 700 ? 6 : 0); });
    const std::vector<std::size_t> candidates = candidateBoundaries(SegmentCost(stepped, 1), 5, 5);
    EXPECT_NE(std::find(candidates.begin(), candidates.end(), 700u), candidates.end());
}

// The least total cost of a partitioning of points [0, n) over the candidates, every one
// considered.
double exhaustiveCost(const SegmentCost& cost, const std::vector<std::size_t>& candidates,
                      std::size_t minimum, double penalty) {
    const std::size_t n = cost.size();
    double best = std::numeric_limits<double>::infinity();
    std::function<void(std::size_t, std::size_t, double)> extend =
        [&](std::size_t from, std::size_t next, double sum) {
            // The last segment, from `from` to n, closes a partitioning only if it is at least
            // minimum long; like every segment it pays the penalty once.
            if (n - from >= minimum) best = std::min(best, sum + cost(from, n) + penalty);
            // Candidates ascend and each call starts after the last one used, so boundaries only
            // increase and candidates[c] - from never wraps below zero.
            for (std::size_t c = next; c < candidates.size(); ++c)
                if (candidates[c] - from >= minimum)
                    extend(candidates[c], c + 1, sum + cost(from, candidates[c]) + penalty);
        };
    extend(0, 0, 0);
    // Infinity if no partitioning keeps every segment at least minimum long.
    return best;
}

// Prices a partitioning the way exhaustiveCost does: boundaries {5} over 10 points give cost(0, 5)
// + cost(5, 10) + 2 * penalty.
double totalCost(const SegmentCost& cost, const std::vector<std::size_t>& boundaries,
                 double penalty) {
    double sum = 0;
    std::size_t from = 0;
    for (std::size_t b : boundaries) {
        sum += cost(from, b) + penalty;
        from = b;
    }
    return sum + cost(from, cost.size()) + penalty;
}

TEST(OptimalBoundaries, CostNoMoreThanAnExhaustiveSearchOverTheSameCandidates) {
    std::mt19937_64 random(20261213);
    // Series of 10 to 24 points keep the exhaustive search over every candidate subset small
    // enough for 3,000 trials.
    std::uniform_int_distribution<std::size_t> length(10, 24);
    std::uniform_int_distribution<std::size_t> shortest(2, 6);
    std::normal_distribution<double> noise(0, 1);
    std::uniform_real_distribution<double> jump(-8, 8);
    std::uniform_real_distribution<double> slopes(-2, 2);
    std::bernoulli_distribution changeHere(0.25);
    std::bernoulli_distribution chosen(0.7);
    for (int trial = 0; trial < 3000; ++trial) {
        const std::size_t n = length(random);
        // Capped at n / 2 so at least one candidate fits: n = 10 and minimum 5 leave place 5
        // alone.
        const std::size_t minimum = std::min(shortest(random), n / 2);
        std::vector<GainPoint> points;
        // Pieces of their own level and slope, some shorter than the minimum segment.
        double level = 0;
        double slope = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (changeHere(random)) {
                level += jump(random);
                slope = slopes(random);
            }
            points.push_back({double(i), level + slope * double(i) + noise(random)});
        }
        const SegmentCost cost(points, 1);
        std::vector<std::size_t> candidates;
        // Only places that leave both ends at least minimum long; even trials keep all of them,
        // odd trials keep each with probability 0.7.
        for (std::size_t c = minimum; c + minimum <= n; ++c)
            if (trial % 2 == 0 || chosen(random)) candidates.push_back(c);
        // With n = 20 the penalty is 3 * ln 20, about 8.99, per segment.
        const double penalty = 3 * std::log(double(n));
        const std::vector<std::size_t> found =
            optimalBoundaries(cost, candidates, minimum, penalty);
        // Every segment before the last, the first one measured from 0, must be at least minimum
        // long.
        for (std::size_t i = 0; i < found.size(); ++i)
            ASSERT_GE(found[i] - (i ? found[i - 1] : 0), minimum) << "trial " << trial;
        // The optimal search may not cost more than trying every subset; 1e-9 absorbs rounding in
        // the sums.
        ASSERT_LE(totalCost(cost, found, penalty),
                  exhaustiveCost(cost, candidates, minimum, penalty) + 1e-9)
            << "trial " << trial << ": " << n << " points, minimum segment " << minimum;
    }
}

}  // namespace
}  // namespace varnello::analysis
