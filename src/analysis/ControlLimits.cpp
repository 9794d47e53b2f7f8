#include "analysis/ControlLimits.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "analysis/AnalysisMath.h"

namespace varnello {

std::vector<CalibrationVerdict> verdictsOf(const DriftAnalysis& analysis,
                                           const ControlLimits& limits) {
    const std::vector<GainPoint>& points = analysis.points;
    std::vector<CalibrationVerdict> verdicts(points.size());
    const bool sigma = limits.kind == ControlLimits::Kind::Sigma;
    for (const DriftSegment& segment : analysis.segments) {
        const std::span<const GainPoint> own(points.data() + segment.begin,
                                             segment.end - segment.begin);
        if (own.size() <= kFewestForVerdict) continue;
        // The segment's line and scatter leave its outliers out, so that one gross
        // calibration neither tilts the line nor widens the limits.
        std::vector<GainPoint> usual;
        for (std::size_t i = segment.begin; i < segment.end; ++i)
            if (!analysis.outlier[i]) usual.push_back(points[i]);
        const analysis::LineFit fit = analysis::fitLine(usual);
        std::vector<double> residuals;
        residuals.reserve(usual.size());
        for (const GainPoint& p : usual)
            residuals.push_back(1e6 * (p.gain - fit.at(p.time)) / fit.at(p.time));
        const double centre = analysis::medianInPlace(residuals);
        for (double& r : residuals)
            r = std::fabs(r - centre);
        const double scatter = 1.4826 * analysis::medianInPlace(residuals);

        // The line of the calibrations before each one that are not outliers, kept as running
        // means and sums of squares about them (Welford), so that late dates lose no digits.
        double n = 0, meanTime = 0, meanGain = 0, sxx = 0, sxy = 0;
        for (std::size_t i = segment.begin; i < segment.end; ++i) {
            const GainPoint& p = points[i];
            if (n >= kFewestForVerdict) {
                const double slope = sxx > 0 ? sxy / sxx : 0;
                const double predicted = meanGain + slope * (p.time - meanTime);
                const double deviation = 1e6 * (p.gain - predicted) / predicted;
                // A prediction of no gain (or of gains that are not numbers) has no verdict.
                if (std::isfinite(scatter) && std::isfinite(deviation)) {
                    CalibrationVerdict& v = verdicts[i];
                    v.scatterPpm = std::max(scatter, kLeastScatterPpm);
                    v.deviationPpm = deviation;
                    v.warningPpm = sigma ? limits.warning * v.scatterPpm : limits.warning;
                    v.actionPpm = sigma ? limits.action * v.scatterPpm : limits.action;
                    const double size = std::fabs(deviation);
                    v.verdict = size > v.actionPpm    ? Verdict::Action
                                : size > v.warningPpm ? Verdict::Warning
                                                      : Verdict::Within;
                }
            }
            if (analysis.outlier[i]) continue;
            n += 1;
            const double dt = p.time - meanTime;
            meanTime += dt / n;
            meanGain += (p.gain - meanGain) / n;
            sxx += dt * (p.time - meanTime);
            sxy += dt * (p.gain - meanGain);
        }
    }
    return verdicts;
}

}  // namespace varnello
