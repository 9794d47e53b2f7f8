#pragma once

// The search for level steps in a gain series (see analyseDrift for the order of work).

#include <cstddef>
#include <span>
#include <vector>

#include "analysis/GainPoint.h"

namespace varnello::analysis {

struct StepSearch {
    std::vector<bool> leftOut;       // per point: not finite, or left out by the pre-screen
    std::vector<std::size_t> steps;  // the first point of each later segment, ascending
};

// The steps of a series in time order and the points the search left out.
StepSearch searchSteps(std::span<const GainPoint> sorted, double outlierK,
                       std::size_t minimumSegment);

}  // namespace varnello::analysis
