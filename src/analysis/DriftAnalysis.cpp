#include "analysis/DriftAnalysis.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/AnalysisMath.h"
#include "analysis/StepSearch.h"

namespace varnello {

namespace {

// Flags the points of one segment whose residual from the segment's least-squares line exceeds
// k * 1.4826 * the median absolute residual; none when that median is 0.
void flagOutliers(std::span<const GainPoint> segment, double k, std::vector<bool>::iterator flags) {
    if (segment.size() < 3) return;
    const analysis::LineFit line = analysis::fitLine(segment);
    std::vector<double> residuals(segment.size());
    for (std::size_t i = 0; i < segment.size(); ++i)
        residuals[i] = std::abs(segment[i].gain - line.at(segment[i].time));
    std::vector<double> ordered = residuals;
    const double median = analysis::medianInPlace(ordered);
    if (!(median > 0)) return;
    const double limit = k * 1.4826 * median;
    for (std::size_t i = 0; i < segment.size(); ++i)
        if (residuals[i] > limit) flags[static_cast<std::ptrdiff_t>(i)] = true;
}

}  // namespace

DriftAnalysis analyseDrift(std::vector<GainPoint> points, const DriftSettings& settings) {
    DriftAnalysis result;
    result.points = sortedByTime(std::move(points));
    const std::vector<GainPoint>& all = result.points;
    const std::size_t n = all.size();
    result.outlier.assign(n, false);
    result.figures = seriesFigures({});
    if (n == 0) return result;

    std::vector<std::size_t> bounds{0};
    for (std::size_t step : analysis::findSteps(all, settings.outlierK, settings.minimumSegment))
        bounds.push_back(step);
    bounds.push_back(n);
    const auto segmentPoints = [&](std::size_t s) {
        return std::span<const GainPoint>(all).subspan(bounds[s], bounds[s + 1] - bounds[s]);
    };

    const std::size_t segmentCount = bounds.size() - 1;
    for (std::size_t s = 0; s < segmentCount; ++s)
        flagOutliers(segmentPoints(s), settings.outlierK,
                     result.outlier.begin() + static_cast<std::ptrdiff_t>(bounds[s]));
    result.outliers =
        static_cast<std::size_t>(std::count(result.outlier.begin(), result.outlier.end(), true));

    // The points the figures are made of: all, or all but the outliers.
    std::vector<GainPoint> chosen;
    const auto counted = [&](std::size_t begin, std::size_t end) -> std::span<const GainPoint> {
        if (!settings.excludeOutliers || result.outliers == 0)
            return std::span<const GainPoint>(all).subspan(begin, end - begin);
        chosen.clear();
        for (std::size_t i = begin; i < end; ++i)
            if (!result.outlier[i]) chosen.push_back(all[i]);
        return chosen;
    };
    result.figures = seriesFigures(counted(0, n));

    std::vector<analysis::LineFit> lines;
    std::vector<std::size_t> fitted;  // how many points each line is fitted to
    for (std::size_t s = 0; s < segmentCount; ++s) {
        const std::span<const GainPoint> points = counted(bounds[s], bounds[s + 1]);
        // A single segment holds the same points as the whole series.
        result.segments.push_back(
            {bounds[s], bounds[s + 1], segmentCount == 1 ? result.figures : seriesFigures(points)});
        if (segmentCount > 1) lines.push_back(analysis::fitLine(points));
        fitted.push_back(points.size());
    }
    for (std::size_t s = 1; s < segmentCount; ++s) {
        DriftStep step;
        step.index = bounds[s];
        step.time = all[step.index].time;
        if (fitted[s - 1] > 0 && fitted[s] > 0) {
            const double a = lines[s - 1].at(step.time);
            const double b = lines[s].at(step.time);
            step.sizePpm = 1e6 * (b - a) / a;
        } else {
            step.sizePpm = std::numeric_limits<double>::quiet_NaN();
        }
        result.steps.push_back(step);
    }
    return result;
}

}  // namespace varnello
