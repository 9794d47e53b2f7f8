/*
 * Builds a time-sorted table of one series' calibrations with a piece number for each point, then
 * answers which calibration held at a given time by binary search. The constructor walks the
 * sorted piece starts alongside the points, and at() compares those piece numbers so that
 * interpolation stays inside one piece.
 */
#include "analysis/GainAt.h"

#include <algorithm>

#include "analysis/DriftAnalysis.h"

namespace varnello {

GainLookup::GainLookup(std::vector<GainPoint> points, std::vector<std::size_t> pieceStarts)
    : points_(sortedByTime(std::move(points))), piece_(points_.size(), 0) {
    std::sort(pieceStarts.begin(), pieceStarts.end());
    std::size_t piece = 0;
    auto start = pieceStarts.begin();
    for (std::size_t i = 0; i < points_.size(); ++i) {
        while (start != pieceStarts.end() && *start <= i) {
            // A start at 0 adds no piece, and a start past the last point is never reached; e.g.
            // starts {0, 2} over 4 points give pieces 0, 0, 1, 1.
            if (*start == i && i > 0) ++piece;
            ++start;
        }
        piece_[i] = piece;
    }
}

GainAt GainLookup::at(double time, bool interpolate) const {
    GainAt result;
    // The first calibration after the time; the one before it is valid then.
    const auto after =
        std::upper_bound(points_.begin(), points_.end(), time,
                         [](double t, const GainPoint& point) { return t < point.time; });
    // A time before the first calibration, or an empty series, leaves calibration and gain empty
    // and ageDays 0.
    if (after == points_.begin()) return result;
    const std::size_t valid = static_cast<std::size_t>(after - points_.begin()) - 1;
    const GainPoint& calibration = points_[valid];
    result.calibration = calibration;
    result.gain = calibration.gain;
    result.ageDays = time - calibration.time;
    // E.g. gain 2.0 at day 10, next gain 2.2 at day 20, time 15: share 0.5, gain 2.1; upper_bound
    // keeps the denominator positive.
    if (interpolate && after != points_.end() && calibration.time < time &&
        piece_[valid] == piece_[valid + 1]) {
        const GainPoint& next = *after;
        const double share = (time - calibration.time) / (next.time - calibration.time);
        result.gain = calibration.gain + share * (next.gain - calibration.gain);
    }
    return result;
}

}  // namespace varnello
