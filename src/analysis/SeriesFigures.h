#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "analysis/GainPoint.h"

namespace varnello {

// The figures of a series of gains in time order. Figures that need more points than there
// are, or a mean of 0, are absent: the three scatter figures and the largest jump below 2
// points, the day-to-day scatter below 3, the slope and its interval below 3 points or when
// every date is the same. All "ppm" figures are parts per million of |mean|.
struct SeriesFigures {
    std::size_t n = 0;
    double first = 0;  // the first and last date-time, in days
    double last = 0;
    double mean = 0;
    std::optional<double> sdPpm;                // sample standard deviation (n - 1)
    std::optional<double> robustSdPpm;          // 1.4826 * median |g - median(g)|
    std::optional<double> slopePpmPerYear;      // least-squares slope on the date, * 365.25 days
    std::optional<double> slopeCi95PpmPerYear;  // half-width, Student t with n - 2 degrees
    std::optional<double> dayToDayPpm;          // sample SD of consecutive differences / sqrt 2
    std::optional<double> maxJumpPpm;           // largest |consecutive difference|
};

// The figures of points already in time order; an empty span gives n = 0 and nothing else.
SeriesFigures seriesFigures(std::span<const GainPoint> points);

}  // namespace varnello
