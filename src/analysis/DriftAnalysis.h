#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace varnello {

// One calibration of one amplifier: its date-time in days (a DateTimeValue) and its gain.
struct GainPoint {
    double time = 0;
    double gain = 0;
    bool operator==(const GainPoint&) const = default;
};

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

struct DriftSettings {
    double outlierK = 5;             // outlier: |residual| > k * 1.4826 * median |residual|
    std::size_t minimumSegment = 5;  // the fewest points between two steps
    bool excludeOutliers = false;    // figures, segments and step sizes without the outliers
};

// A level change: the first point after it and its size, 1e6 * (b - a) / a with a and b the
// earlier and later segment's fitted lines at that point's date.
struct DriftStep {
    std::size_t index = 0;  // into DriftAnalysis::points
    double time = 0;
    double sizePpm = 0;
};

// A stretch between steps: points [begin, end) of DriftAnalysis::points, with its own figures.
struct DriftSegment {
    std::size_t begin = 0;
    std::size_t end = 0;
    SeriesFigures figures;
};

// Everything known of one series of one instrument and amplifier.
struct DriftAnalysis {
    std::vector<GainPoint> points;  // stably sorted by time: equal times keep their order
    std::vector<bool> outlier;      // one flag per point
    std::size_t outliers = 0;       // the flagged count, also when they are excluded
    SeriesFigures figures;          // of all points, or of the others when outliers are excluded
    std::vector<DriftStep> steps;
    std::vector<DriftSegment> segments;  // at least one when there are points
};

// Sorts the points, finds steps and segments, flags outliers and computes the figures:
// 1. Stable sort by time.
// 2. Noise level sigma = 1.4826 * median |d - median(d)| / sqrt 2 over the consecutive
//    differences d (else their sample SD / sqrt 2; 0: no steps), at least a few units in the
//    last place of the gains. Points further than k * sigma from the median of points
//    i - h .. i + h (h = max(minimumSegment, 2)) are left out of the step search, so that one
//    outlier never makes a step; so are points that are not finite.
// 3. Steps: the least-cost piecewise straight-line model of the other points (PELT), a
//    segment costing its residual sum of squares / sigma^2 plus the penalty 3 ln n, segments
//    of at least minimumSegment of those points; a step may lie where the means of the h
//    points either side differ by 3 noise levels or more (and two points around). A left-out
//    point belongs to the segment of the kept point before it.
// 4. Outliers: per segment, points whose residual from the segment's least-squares line over
//    all its points exceeds k * 1.4826 * its median absolute residual (none when that is 0).
// 5. Figures of the series and of each segment, and each step's size from the two segments'
//    lines at the step's date, all over the counted points (without the outliers when they
//    are excluded); a step whose segment has no counted point has a NaN size.
// Points that are not finite neither fail nor hang the analysis; the caller drops them.
DriftAnalysis analyseDrift(std::vector<GainPoint> points, const DriftSettings& settings);

// The points stably sorted by time.
std::vector<GainPoint> sortedByTime(std::vector<GainPoint> points);

// What a ppm deviation is measured from.
enum class PpmReferenceKind { FirstPoint, Mean, Date };
struct PpmReference {
    PpmReferenceKind kind = PpmReferenceKind::FirstPoint;
    double date = 0;  // for Date: the gain of the last point at or before it (else the first)
};

// The reference gain of a series in time order; absent for an empty series.
std::optional<double> referenceGain(std::span<const GainPoint> sorted,
                                    const PpmReference& reference);

// 1e6 * (gain - reference) / reference.
inline double ppmDeviation(double gain, double reference) {
    return 1e6 * (gain - reference) / reference;
}

}  // namespace varnello
