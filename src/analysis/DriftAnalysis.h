#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "analysis/GainPoint.h"
#include "analysis/SeriesFigures.h"

namespace varnello {

// The settings of the analysis. A minimum segment outside [kFewestSegmentPoints,
// kMostSegmentPoints] is refused where it is read (command line) or falls back to the default
// (settings file); the analysis itself takes any value without harm.
struct DriftSettings {
    double outlierK = 5;             // outlier: |r - median r| > k * 1.4826 * median |r - median r|
    std::size_t minimumSegment = 5;  // the fewest points between two steps
    bool excludeOutliers = false;    // figures, segments and step sizes without the outliers
};
constexpr std::size_t kFewestSegmentPoints = 2;
constexpr std::size_t kMostSegmentPoints = 10'000;

// A level change: the first point after it and its size, 1e6 * (b - a) / a with a and b the
// earlier and later segment's fitted lines at that point's date.
struct DriftStep {
    std::size_t index = 0;  // into DriftAnalysis::points
    double time = 0;
    double sizePpm = 0;
    bool explained = false;  // it lies at a service event
};

// A service event that applies to a series (its instrument, and its amplifier or every one):
// a known boundary of the series.
struct ServiceMark {
    double time = 0;  // in days
    std::string kind;
    bool operator==(const ServiceMark&) const = default;
};

// A stretch between steps and events: points [begin, end) of DriftAnalysis::points, with its
// own figures.
struct DriftSegment {
    std::size_t begin = 0;
    std::size_t end = 0;
    SeriesFigures figures;
    std::optional<ServiceMark> event{};  // the event that starts it (the earliest of several)
};

// Everything known of one series of one instrument and amplifier.
struct DriftAnalysis {
    std::vector<GainPoint> points;  // stably sorted by time: equal times keep their order
    std::vector<bool> outlier;      // one flag per point
    std::size_t outliers = 0;       // the flagged count, also when they are excluded
    SeriesFigures figures;          // of all points, or of the others when outliers are excluded
    std::vector<DriftStep> steps;
    std::vector<DriftSegment> segments;  // at least one when there are points
    std::vector<ServiceMark> events;     // the events that apply, as given
};

// Sorts the points, finds steps and segments, flags outliers and computes the figures:
// 1. Stable sort by time.
// 2. Pre-screen: noise level sigma = 1.4826 * median |d - median(d)| / sqrt 2 over the
//    consecutive differences d (else their sample SD / sqrt 2; 0: no steps), at least a few
//    units in the last place of the gains. Points further than k * sigma from the median of
//    points i - h .. i + h (h = max(minimumSegment, 2)) are left out of the step search, so
//    that one outlier never makes a step; so are points that are not finite.
// 3. Steps: the least-cost piecewise straight-line model of the kept points (exact pruned
//    optimal partitioning), a segment costing its residual sum of squares / sigma^2 plus the
//    penalty 3 ln n, segments of at least minimumSegment kept points. A step may lie only
//    where a level jump stands out of a straight line through the neighbouring points (see
//    StepSearch.h), and two points either side of such places. A left-out point belongs to
//    the segment of the kept point before it.
// 4. Outliers, per segment: r is each point's residual from the least-squares line of the
//    segment's kept points; a point is an outlier when |r - median r| > k * spread, spread =
//    1.4826 * median |r - median r|, both medians over the kept points (none when the spread
//    is 0, or no more than 16 units in the last place of the largest gain: rounding).
// 5. Figures of the series and of each segment, and each step's size from the two segments'
//    lines at the step's date, all over the counted points (without the outliers when they
//    are excluded); a step whose segment has no counted point has a NaN size.
// Service events split the series before step 2: an event starts a segment at the first point
// at or after its date-time (none when that is the first point or there is none), steps 2 and
// 3 run within each piece with the noise level and penalty of the whole series, and the
// pieces' segments make the series'. An event is a step,
// explained, where the search over the whole series finds a step within one calibration of
// it; a step found within a piece is unexplained.
// Points that are not finite neither fail nor hang the analysis; the caller drops them.
DriftAnalysis analyseDrift(std::vector<GainPoint> points, const DriftSettings& settings,
                           std::span<const ServiceMark> events = {});

// The points stably sorted by time.
std::vector<GainPoint> sortedByTime(std::vector<GainPoint> points);

// The calibrations of one instrument and amplifier.
struct GainSeries {
    std::string instrument;  // MachineID, table bytes
    int32_t amplifier = 0;
    std::vector<GainPoint> points;
    std::vector<ServiceMark> events{};  // those that apply to it, in time order
};

// One series analysed.
struct SeriesDrift {
    std::string instrument;  // MachineID, table bytes
    int32_t amplifier = 0;
    DriftAnalysis analysis;
};

// An inclusive range of date-times in days.
using DateRange = std::pair<double, double>;

// The analysis of each series over its points within the range (none: all of them), in the
// order given; a series without a point in the range is left out. The window's statistics,
// its ppm view and the command line all analyse through this.
std::vector<SeriesDrift> analyseSeries(const std::vector<GainSeries>& series,
                                       const std::optional<DateRange>& range,
                                       const DriftSettings& settings);

}  // namespace varnello
