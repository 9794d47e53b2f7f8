#pragma once

// The pre-screen of the step search: the noise level of a series and the points that lie too
// far from their neighbours to take part in the search.

#include <cstddef>
#include <span>
#include <vector>

#include "analysis/GainPoint.h"

namespace varnello::analysis {

// The robust noise level of a series in time order: 1.4826 * median |d - median(d)| / sqrt 2
// over the consecutive differences d of its finite points, else the sample SD of d / sqrt 2;
// 0 when both are 0 (or there are fewer than three finite points).
double noiseLevel(std::span<const GainPoint> sorted);

// The points that the step search leaves out: those that are not finite, and those further
// than k * noise from the median of the finite points j - h .. j + h around them (counted
// among the finite points). O(n log n) however large h is.
std::vector<bool> preScreened(std::span<const GainPoint> sorted, double k, std::size_t h,
                              double noise);

}  // namespace varnello::analysis
