#pragma once

// The search for level steps in a gain series (see analyseDrift for the order of work).

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "analysis/GainPoint.h"

namespace varnello::analysis {

// The noise level a search measures its costs in, and the number of points its penalty is
// made of.
struct SearchScale {
    double noise = 0;
    std::size_t points = 0;
};

struct StepSearch {
    std::vector<bool> leftOut;       // per point: not finite, or left out by the pre-screen
    std::vector<std::size_t> steps;  // the first point of each later segment, ascending
    SearchScale scale;               // what the search used (noise 0: it sought no steps)
};

// The steps of a series in time order and the points the search left out. A piece of a
// series (between service events) is searched on the scale of the whole series, so that it
// finds no step the whole would not find for want of points.
StepSearch searchSteps(std::span<const GainPoint> sorted, double outlierK,
                       std::size_t minimumSegment,
                       const std::optional<SearchScale>& scale = std::nullopt);

}  // namespace varnello::analysis
