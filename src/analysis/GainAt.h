#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "analysis/GainPoint.h"

namespace varnello {

// The gain valid at a time, for a data reduction that asks which calibration held when a
// sample ran.
struct GainAt {
    // The calibration valid then: the last at or before the time (of equal times, the last
    // in the series' order); none before the first calibration.
    std::optional<GainPoint> calibration;
    // Its gain, or with interpolation the value on the straight line between it and the next
    // calibration of the same piece at the time; none without a calibration.
    std::optional<double> gain;
    double ageDays = 0;  // time - calibration time
};

// The calibrations of one series, looked up by time in O(log n).
class GainLookup {
  public:
    // `points` in any order (stably sorted by time here); `pieceStarts` are indices into the
    // sorted points where a new piece begins (after a step or an event): interpolation never
    // joins calibrations of two pieces.
    GainLookup(std::vector<GainPoint> points, std::vector<std::size_t> pieceStarts = {});

    GainAt at(double time, bool interpolate) const;
    const std::vector<GainPoint>& points() const { return points_; }

  private:
    std::vector<GainPoint> points_;
    std::vector<std::size_t> piece_;  // the piece of each point
};

}  // namespace varnello
