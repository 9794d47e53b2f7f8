/*
 * Picks the gain that a series' ppm deviations are measured from: its first point, its mean, or
 * the point valid at a given date.
 */
#include "analysis/PpmReference.h"

#include <algorithm>

#include "analysis/AnalysisMath.h"

namespace varnello {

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
            // E.g. points at days 5 and 9: date 7 takes day 5's gain, and so does date 3.
            return after == sorted.begin() ? sorted.front().gain : std::prev(after)->gain;
        }
    }
    // Reached only for a kind value outside the three named ones.
    return std::nullopt;
}

}  // namespace varnello
