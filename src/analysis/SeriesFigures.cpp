/*
 * Computes summary figures of one time-ordered gain series: mean, scatter, largest neighbour jump,
 * day-to-day scatter, and a least-squares drift slope with its 95 % interval. seriesFigures fills
 * these in stages, returning early once the point count, a zero or non-finite mean, or equal times
 * rule out the rest, and scales each figure to ppm of |mean|. The two local helpers supply the
 * median-based scatter and the slope fit.
 */
#include "analysis/SeriesFigures.h"

#include <boost/math/distributions/students_t.hpp>
#include <cmath>

#include "analysis/AnalysisMath.h"

namespace varnello {

using analysis::CompensatedSum;

namespace {

// 1.4826 * median |g - median(g)|.
double robustSd(std::span<const GainPoint> points) {
    std::vector<double> values(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        values[i] = points[i].gain;
    // The second median, over the absolute deviations, gives the scatter; the copy lets both
    // medians reorder freely.
    const double median = analysis::medianInPlace(values);
    for (double& v : values)
        v = std::abs(v - median);
    return 1.4826 * analysis::medianInPlace(values);
}

// The least-squares slope of gain on time and the half-width of its 95 % interval; at least
// three points with different times.
std::pair<double, double> slopeWithInterval(std::span<const GainPoint> points, double gainMean) {
    const std::size_t n = points.size();
    const double timeMean =
        analysis::compensatedMean(n, [&](std::size_t i) { return points[i].time; });
    CompensatedSum sxx;
    CompensatedSum sxy;
    for (const GainPoint& p : points) {
        const double dt = p.time - timeMean;
        sxx.add(dt * dt);
        sxy.add(dt * (p.gain - gainMean));
    }
    // The caller guarantees differing times, so sxx is positive; gainMean only centres the gains
    // and does not change the slope.
    const double slope = sxy.value() / sxx.value();
    // The residual sum of squares from the residuals themselves: Syy - b * Sxy would cancel
    // for a close fit.
    CompensatedSum rss;
    for (const GainPoint& p : points) {
        const double r = (p.gain - gainMean) - slope * (p.time - timeMean);
        rss.add(r * r);
    }
    // The caller passes at least three points, so dof is at least 1.
    const double dof = static_cast<double>(n - 2);
    const double standardError = std::sqrt(rss.value() / dof / sxx.value());
    const boost::math::students_t student(dof);
    return {slope, boost::math::quantile(student, 0.975) * standardError};
}

}  // namespace

SeriesFigures seriesFigures(std::span<const GainPoint> points) {
    SeriesFigures f;
    f.n = points.size();
    if (points.empty()) return f;
    const std::size_t n = points.size();
    f.first = points.front().time;
    f.last = points.back().time;
    f.mean = analysis::compensatedMean(n, [&](std::size_t i) { return points[i].gain; });
    // Every other figure is in ppm of |mean|.
    if (n < 2 || f.mean == 0 || !std::isfinite(f.mean)) return f;
    // E.g. mean 2.0 gives 5e5 ppm per unit of gain, so a difference of 1e-5 is 5 ppm.
    const double ppm = 1e6 / std::abs(f.mean);

    f.sdPpm = ppm * analysis::sampleSdAbout(
                        n, [&](std::size_t i) { return points[i].gain; }, f.mean);
    f.robustSdPpm = ppm * robustSd(points);

    const auto difference = [&](std::size_t i) { return points[i + 1].gain - points[i].gain; };
    double maxJump = 0;
    for (std::size_t i = 0; i + 1 < n; ++i)
        maxJump = std::max(maxJump, std::abs(difference(i)));
    f.maxJumpPpm = ppm * maxJump;
    if (n < 3) return f;
    // A difference of two independent points has twice one point's variance, hence the division by
    // sqrt 2.
    f.dayToDayPpm = ppm * analysis::sampleSd(n - 1, difference) / std::sqrt(2.0);

    // Equal times would make sxx 0 in the slope fit.
    if (analysis::allTimesEqual(points)) return f;
    const auto [slope, halfWidth] = slopeWithInterval(points, f.mean);
    // The slope is in gain per day; 365.25 turns it into per year.
    f.slopePpmPerYear = ppm * 365.25 * slope;
    f.slopeCi95PpmPerYear = ppm * 365.25 * halfWidth;
    return f;
}

}  // namespace varnello
