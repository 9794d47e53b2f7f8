#pragma once

#include <cstddef>
#include <vector>

#include "analysis/DriftAnalysis.h"

namespace varnello {

// The limits a calibration's deviation is judged by: fixed, in ppm, or multiples of its
// segment's robust scatter.
struct ControlLimits {
    enum class Kind { Sigma, Ppm };
    Kind kind = Kind::Sigma;
    double warning = 2;
    double action = 3;
};

enum class Verdict {
    None,     // fewer than kFewestForVerdict calibrations (not outliers) before it in its
              // segment, or no finite deviation (a predicted gain of 0)
    Within,   // within the warning limit
    Warning,  // beyond the warning limit
    Action,   // beyond the action limit
};

// The fewest calibrations before one in its segment that a prediction is made from.
constexpr std::size_t kFewestForVerdict = 5;
// The least scatter a sigma limit is a multiple of: below it the scatter is rounding.
constexpr double kLeastScatterPpm = 1e-3;

struct CalibrationVerdict {
    Verdict verdict = Verdict::None;
    double deviationPpm = 0;  // from the prediction, 1e6 * (gain - predicted) / predicted
    double scatterPpm = 0;    // robust scatter of the segment's calibrations around their line
    double warningPpm = 0;    // the limits that applied, in ppm
    double actionPpm = 0;
};

// The verdict of each calibration of an analysed series, in the order of analysis.points: the
// straight line fitted by least squares to the calibrations before it in its segment that are
// not outliers (their order that of the points; at least kFewestForVerdict of them) predicts
// its gain at its date-time, so that one gross calibration does not tilt the predictions after
// it; the deviation is gain - predicted in ppm of the prediction. The segment's scatter
// is 1.4826 * the median absolute deviation from their median of the residuals, in ppm, of its
// calibrations that are not outliers from their least-squares line, and at least
// kLeastScatterPpm. Beyond the
// action limit is Action, else beyond the warning limit Warning, else Within. O(n log n).
std::vector<CalibrationVerdict> verdictsOf(const DriftAnalysis& analysis,
                                           const ControlLimits& limits);

}  // namespace varnello
