/*
 * Computes medians that tolerate NaN, a rounding threshold for gains and a least-squares line of
 * gain on time; fitLine builds its means and sums on the header's compensated summation.
 */
#include "analysis/AnalysisMath.h"

#include <algorithm>
#include <cfloat>
#include <limits>

namespace varnello::analysis {

double medianInPlace(std::vector<double>& values) {
    // NaN counts as larger than every number; the numbers are ordered with the plain <.
    const auto numbers =
        std::partition(values.begin(), values.end(), [](double v) { return !std::isnan(v); });
    const auto count = static_cast<std::size_t>(numbers - values.begin());
    const std::size_t half = values.size() / 2;
    // Half at or past the count of numbers puts the middle on a NaN, so the result is NaN: {1,
    // NaN} gives half 1 and count 1.
    if (values.empty() || half >= count) return std::numeric_limits<double>::quiet_NaN();
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(half);
    // Only the numbers are selected over, so nth_element never compares a NaN.
    std::nth_element(values.begin(), middle, numbers);
    if (values.size() % 2 == 1) return *middle;
    // For an even count the lower middle value is the largest before middle: {3, 1, 2, 4} puts 3
    // at middle, lower is 2, median 2.5.
    const double lower = *std::max_element(values.begin(), middle);
    return (lower + *middle) / 2;
}

double roundingLevel(std::span<const GainPoint> points) {
    double largest = 0;
    for (const GainPoint& p : points)
        if (std::isfinite(p.time) && std::isfinite(p.gain))
            largest = std::max(largest, std::abs(p.gain));
    // With no finite point the level is 0.
    return 16 * DBL_EPSILON * largest;
}

bool allTimesEqual(std::span<const GainPoint> points) {
    return std::all_of(points.begin(), points.end(),
                       [&](const GainPoint& p) { return p.time == points.front().time; });
}

LineFit fitLine(std::span<const GainPoint> points) {
    LineFit fit;
    if (points.empty()) return fit;
    const std::size_t n = points.size();
    fit.gainMean = compensatedMean(n, [&](std::size_t i) { return points[i].gain; });
    fit.timeMean = compensatedMean(n, [&](std::size_t i) { return points[i].time; });
    // Returning here keeps slope 0 and avoids dividing by an sxx of 0.
    if (n < 2 || allTimesEqual(points)) return fit;
    CompensatedSum sxx;
    CompensatedSum sxy;
    for (const GainPoint& p : points) {
        const double dt = p.time - fit.timeMean;
        sxx.add(dt * dt);
        sxy.add(dt * (p.gain - fit.gainMean));
    }
    fit.slope = sxy.value() / sxx.value();
    return fit;
}

}  // namespace varnello::analysis
