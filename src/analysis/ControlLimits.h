#pragma once

#include <cstddef>
#include <vector>

#include "analysis/DriftAnalysis.h"

namespace varnello {

// The limits a calibration's deviation is judged by: fixed, in ppm, or multiples of the
// scatter of the calibrations before it in its segment.
struct ControlLimits {
    enum class Kind { Sigma, Ppm };
    Kind kind = Kind::Sigma;
    double warning = 2;
    double action = 3;
};

enum class Verdict {
    None,     // fewer than kFewestForVerdict calibrations before it in its segment, or no
              // finite deviation (a predicted gain of 0)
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
    double scatterPpm = 0;    // robust scatter of the earlier calibrations around their line
    double warningPpm = 0;    // the limits that applied, in ppm
    double actionPpm = 0;
};

// The verdict of calibration `index` of an analysed series (an index into analysis.points):
// the straight line fitted by least squares to the calibrations before it in its segment
// (its index ordering them; at least kFewestForVerdict of them) predicts its gain at its
// date-time; the deviation is |gain - predicted| in ppm of the prediction. The scatter is
// 1.4826 * the median absolute deviation from their median of the earlier calibrations'
// residuals from that line, in ppm, and at least kLeastScatterPpm. Beyond the action limit
// is Action, else beyond the warning limit Warning, else Within.
CalibrationVerdict verdictOf(const DriftAnalysis& analysis, std::size_t index,
                             const ControlLimits& limits);

}  // namespace varnello
