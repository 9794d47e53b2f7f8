#include <algorithm>
#include <cmath>

#include "analysis/AnalysisMath.h"
#include "analysis/DriftAnalysis.h"

namespace varnello {

std::vector<GainPoint> sortedByTime(std::vector<GainPoint> points) {
    std::stable_sort(points.begin(), points.end(), [](const GainPoint& a, const GainPoint& b) {
        // NaN times sort last, so that the order stays a strict weak one.
        if (std::isnan(a.time)) return false;
        return std::isnan(b.time) || a.time < b.time;
    });
    return points;
}

std::optional<double> referenceGain(std::span<const GainPoint> sorted,
                                    const PpmReference& reference) {
    if (sorted.empty()) return std::nullopt;
    switch (reference.kind) {
        case PpmReferenceKind::FirstPoint:
            return sorted.front().gain;
        case PpmReferenceKind::Mean:
            return analysis::compensatedMean(sorted.size(),
                                             [&](std::size_t i) { return sorted[i].gain; });
        case PpmReferenceKind::Date: {
            // The last point at or before the date; a date before every point takes the first.
            const auto after = std::upper_bound(
                sorted.begin(), sorted.end(), reference.date,
                [](double date, const GainPoint& point) { return date < point.time; });
            return after == sorted.begin() ? sorted.front().gain : std::prev(after)->gain;
        }
    }
    return std::nullopt;
}

}  // namespace varnello
