#pragma once

// The search for level steps in a gain series (see analyseDrift for the order of work).

#include <cstddef>
#include <span>
#include <vector>

#include "analysis/DriftAnalysis.h"

namespace varnello::analysis {

// The robust noise level of a series in time order: 1.4826 * median |d - median(d)| / sqrt 2
// over the consecutive differences d of its finite points, else the sample SD of d / sqrt 2;
// 0 when both are 0 (or there are fewer than three finite points).
double noiseLevel(std::span<const GainPoint> sorted);

// The points that the step search leaves out: those that are not finite, and those further
// than k * noise from the median of the points i - h .. i + h around them.
std::vector<bool> preScreened(std::span<const GainPoint> sorted, double k, std::size_t h,
                              double noise);

// The steps of a series in time order: for each, the index of the first point of the later
// segment. Ascending.
std::vector<std::size_t> findSteps(std::span<const GainPoint> sorted, double outlierK,
                                   std::size_t minimumSegment);

}  // namespace varnello::analysis
