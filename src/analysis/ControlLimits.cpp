#include "analysis/ControlLimits.h"

#include <algorithm>
#include <cmath>

namespace varnello {

namespace {

double median(std::vector<double> values) {
    const std::size_t half = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half),
                     values.end());
    const double upper = values[half];
    if (values.size() % 2 == 1) return upper;
    return (*std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half)) +
            upper) /
           2;
}

}  // namespace

CalibrationVerdict verdictOf(const DriftAnalysis& analysis, std::size_t index,
                             const ControlLimits& limits) {
    CalibrationVerdict result;
    std::size_t begin = 0;
    for (const DriftSegment& segment : analysis.segments) {
        if (segment.begin <= index && index < segment.end) begin = segment.begin;
    }
    if (index - begin < kFewestForVerdict) return result;

    // The least-squares line of the earlier calibrations, about their mean date-time.
    const std::vector<GainPoint>& points = analysis.points;
    const double n = static_cast<double>(index - begin);
    double meanTime = 0, meanGain = 0;
    for (std::size_t i = begin; i < index; ++i) {
        meanTime += points[i].time;
        meanGain += points[i].gain;
    }
    meanTime /= n;
    meanGain /= n;
    double sxy = 0, sxx = 0;
    for (std::size_t i = begin; i < index; ++i) {
        const double dt = points[i].time - meanTime;
        sxy += dt * (points[i].gain - meanGain);
        sxx += dt * dt;
    }
    const double slope = sxx > 0 ? sxy / sxx : 0;
    const auto line = [&](double time) { return meanGain + slope * (time - meanTime); };
    const auto ppm = [&](const GainPoint& point) {
        const double predicted = line(point.time);
        return 1e6 * (point.gain - predicted) / predicted;
    };

    std::vector<double> residuals;
    residuals.reserve(index - begin);
    for (std::size_t i = begin; i < index; ++i)
        residuals.push_back(ppm(points[i]));
    const double centre = median(residuals);
    for (double& r : residuals)
        r = std::fabs(r - centre);
    const double scatter = 1.4826 * median(std::move(residuals));
    const double deviation = ppm(points[index]);
    // A prediction of no gain (or of gains that are not numbers) has no verdict.
    if (!std::isfinite(scatter) || !std::isfinite(deviation)) return result;
    result.scatterPpm = std::max(scatter, kLeastScatterPpm);
    result.deviationPpm = deviation;
    const bool sigma = limits.kind == ControlLimits::Kind::Sigma;
    result.warningPpm = sigma ? limits.warning * result.scatterPpm : limits.warning;
    result.actionPpm = sigma ? limits.action * result.scatterPpm : limits.action;
    const double size = std::fabs(result.deviationPpm);
    result.verdict = size > result.actionPpm    ? Verdict::Action
                     : size > result.warningPpm ? Verdict::Warning
                                                : Verdict::Within;
    return result;
}

}  // namespace varnello
