/*
 * Finds level steps in a time-ordered gain series: it fixes a noise level, pre-screens non-finite
 * and outlying points, then runs the candidate-boundary search and the penalised optimal
 * partitioning over the kept points. Boundaries come back as indices into the kept points and are
 * mapped back to the series through keptIndex.
 */
#include "analysis/StepSearch.h"

#include <algorithm>
#include <cmath>

#include "analysis/AnalysisMath.h"
#include "analysis/PreScreen.h"
#include "analysis/Segmentation.h"

namespace varnello::analysis {

StepSearch searchSteps(std::span<const GainPoint> sorted, double outlierK,
                       std::size_t minimumSegment, const std::optional<SearchScale>& scale) {
    StepSearch search;
    search.leftOut.resize(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i)
        search.leftOut[i] = !std::isfinite(sorted[i].time) || !std::isfinite(sorted[i].gain);
    double noise = scale ? scale->noise : noiseLevel(sorted);
    // Without a positive finite noise, only non-finite points are marked and scale stays at noise
    // 0.
    if (!(noise > 0) || !std::isfinite(noise)) return search;
    // The series' own noise is raised to its rounding level; a given scale is used as it is.
    if (!scale) noise = std::max(noise, roundingLevel(sorted));

    const std::size_t shortest = std::max<std::size_t>(minimumSegment, 1);
    const std::size_t h = std::max<std::size_t>(minimumSegment, 2);
    search.leftOut = preScreened(sorted, outlierK, h, noise);
    std::vector<GainPoint> kept;
    std::vector<std::size_t> keptIndex;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (search.leftOut[i]) continue;
        kept.push_back(sorted[i]);
        keptIndex.push_back(i);
    }
    const std::size_t n = kept.size();
    search.scale = {noise, scale ? scale->points : n};
    // E.g. minimumSegment 5 needs at least 10 kept points.
    if (n / 2 < shortest) return search;

    // Penalty per added segment: 3 ln n noise^2 (BIC: its level, its slope, the step's place).
    const double penalty = 3 * std::log(static_cast<double>(search.scale.points));
    const SegmentCost cost(kept, noise);
    const std::vector<std::size_t> candidates = candidateBoundaries(cost, h, shortest);
    for (std::size_t b : optimalBoundaries(cost, candidates, shortest, penalty))
        search.steps.push_back(keptIndex[b]);
    return search;
}

}  // namespace varnello::analysis
