#include "analysis/StepSearch.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "analysis/AnalysisMath.h"

namespace varnello::analysis {

namespace {

bool finitePoint(const GainPoint& p) {
    return std::isfinite(p.time) && std::isfinite(p.gain);
}

// Prefix sums of the kept points, times centred and scaled to about [-1, 1], gains less a
// global straight line and in units of the noise: the residual sum of squares of any stretch's
// own line comes out in O(1) without losing the digits of gains near 1.
class SegmentCost {
  public:
    SegmentCost(const std::vector<GainPoint>& kept, const LineFit& global, double noise)
        : times_(kept.size()) {
        const std::size_t n = kept.size();
        const double span = std::max(kept.back().time - kept.front().time, 1e-300);
        sums_.resize(n + 1);
        for (std::size_t i = 0; i < n; ++i) {
            times_[i] = kept[i].time;
            const double x = (kept[i].time - global.timeMean) / span;
            const double y = ((kept[i].gain - global.gainMean) -
                              global.slope * (kept[i].time - global.timeMean)) /
                             noise;
            const Sums& s = sums_[i];
            sums_[i + 1] = {s.x + x, s.y + y, s.xx + x * x, s.xy + x * y, s.yy + y * y};
        }
    }

    // The residual sum of squares of kept points [begin, end) from their least-squares line,
    // in units of the noise squared; about their mean when all their times are equal.
    double operator()(std::size_t begin, std::size_t end) const {
        const Sums& a = sums_[begin];
        const Sums& b = sums_[end];
        const double n = static_cast<double>(end - begin);
        const double sx = b.x - a.x;
        const double sy = b.y - a.y;
        const double cyy = (b.yy - a.yy) - sy * sy / n;
        if (times_[begin] == times_[end - 1]) return std::max(cyy, 0.0);
        const double cxx = (b.xx - a.xx) - sx * sx / n;
        const double cxy = (b.xy - a.xy) - sx * sy / n;
        return cxx > 0 ? std::max(cyy - cxy * cxy / cxx, 0.0) : std::max(cyy, 0.0);
    }

  private:
    struct Sums {
        double x = 0, y = 0, xx = 0, xy = 0, yy = 0;
    };
    std::vector<double> times_;
    std::vector<Sums> sums_;
};

// Where a step may lie: the boundaries c (a step before kept point c) where the mean of the
// w points after differs from the mean of the w points before by at least 3 noise levels of
// that difference (after the global line is taken off), and two boundaries either side of
// each. Every step of several noise levels passes; of a stretch without steps only a few
// boundaries do, which keeps the optimal partitioning over them near linear in time.
std::vector<std::size_t> candidateBoundaries(const std::vector<GainPoint>& kept,
                                             const LineFit& global, double noise, std::size_t w,
                                             std::size_t minimumSegment) {
    const std::size_t n = kept.size();
    std::vector<double> prefix(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double y =
            ((kept[i].gain - global.gainMean) - global.slope * (kept[i].time - global.timeMean)) /
            noise;
        prefix[i + 1] = prefix[i] + y;
    }
    constexpr double kThreshold = 3;
    constexpr std::size_t kReach = 2;
    std::vector<bool> candidate(n + 1, false);
    for (std::size_t c = 1; c < n; ++c) {
        const std::size_t left = std::min(w, c);
        const std::size_t right = std::min(w, n - c);
        const double before = (prefix[c] - prefix[c - left]) / static_cast<double>(left);
        const double after = (prefix[c + right] - prefix[c]) / static_cast<double>(right);
        const double spread =
            std::sqrt(1.0 / static_cast<double>(left) + 1.0 / static_cast<double>(right));
        if (std::abs(after - before) < kThreshold * spread) continue;
        const std::size_t from = c > kReach ? c - kReach : 0;
        for (std::size_t j = from; j <= std::min(c + kReach, n); ++j)
            candidate[j] = true;
    }
    std::vector<std::size_t> boundaries;
    for (std::size_t c = minimumSegment; c + minimumSegment <= n; ++c)
        if (candidate[c]) boundaries.push_back(c);
    return boundaries;
}

// Pruned exact linear partitioning (PELT) of the kept points over the candidate boundaries:
// the segmentation of least total cost, each segment of at least minimumSegment points
// costing its residual sum of squares plus the penalty.
std::vector<std::size_t> optimalBoundaries(const SegmentCost& cost,
                                           const std::vector<std::size_t>& candidates,
                                           std::size_t n, std::size_t minimumSegment,
                                           double penalty) {
    std::vector<std::size_t> positions{0};
    positions.insert(positions.end(), candidates.begin(), candidates.end());
    positions.push_back(n);
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    std::vector<double> best(positions.size(), kInfinity);
    std::vector<std::size_t> previous(positions.size(), 0);
    best[0] = -penalty;
    std::vector<std::size_t> alive{0};
    std::vector<double> costs;
    for (std::size_t j = 1; j < positions.size(); ++j) {
        costs.assign(alive.size(), kInfinity);
        for (std::size_t a = 0; a < alive.size(); ++a) {
            const std::size_t i = alive[a];
            if (positions[j] - positions[i] < minimumSegment) continue;
            costs[a] = best[i] + cost(positions[i], positions[j]);
            if (costs[a] + penalty < best[j]) {
                best[j] = costs[a] + penalty;
                previous[j] = i;
            }
        }
        // A start whose cost up to here already exceeds the best total cannot begin the
        // last segment of any later optimum.
        std::size_t kept = 0;
        for (std::size_t a = 0; a < alive.size(); ++a)
            if (costs[a] == kInfinity || costs[a] <= best[j]) alive[kept++] = alive[a];
        alive.resize(kept);
        if (best[j] != kInfinity) alive.push_back(j);
    }
    std::vector<std::size_t> boundaries;
    if (best.back() == kInfinity) return boundaries;
    for (std::size_t j = previous.back(); j != 0; j = previous[j])
        boundaries.push_back(positions[j]);
    std::reverse(boundaries.begin(), boundaries.end());
    return boundaries;
}

}  // namespace

double noiseLevel(std::span<const GainPoint> sorted) {
    std::vector<double> differences;
    const GainPoint* before = nullptr;
    for (const GainPoint& p : sorted) {
        if (!finitePoint(p)) continue;
        if (before) differences.push_back(p.gain - before->gain);
        before = &p;
    }
    if (differences.size() < 2) return 0;
    std::vector<double> deviations = differences;
    const double median = medianInPlace(deviations);
    for (double& d : deviations)
        d = std::abs(d - median);
    const double robust = 1.4826 * medianInPlace(deviations) / std::sqrt(2.0);
    if (robust > 0) return robust;
    return sampleSd(differences.size(), [&](std::size_t i) { return differences[i]; }) /
           std::sqrt(2.0);
}

std::vector<bool> preScreened(std::span<const GainPoint> sorted, double k, std::size_t h,
                              double noise) {
    std::vector<bool> screened(sorted.size(), true);
    std::vector<double> gains;
    std::vector<std::size_t> index;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (!finitePoint(sorted[i])) continue;
        gains.push_back(sorted[i].gain);
        index.push_back(i);
    }
    const double limit = k * noise;
    std::vector<double> window;
    for (std::size_t j = 0; j < gains.size(); ++j) {
        const std::size_t from = j > h ? j - h : 0;
        const std::size_t to = std::min(j + h + 1, gains.size());
        // When more than half of the window lies within the limit of the point, so does the
        // median (for an even count both middle values), and the point stays.
        std::size_t near = 0;
        for (std::size_t w = from; w < to; ++w)
            near += std::abs(gains[w] - gains[j]) <= limit;
        if (near >= (to - from) / 2 + 1) {
            screened[index[j]] = false;
            continue;
        }
        window.assign(gains.begin() + static_cast<std::ptrdiff_t>(from),
                      gains.begin() + static_cast<std::ptrdiff_t>(to));
        screened[index[j]] = std::abs(gains[j] - medianInPlace(window)) > limit;
    }
    return screened;
}

std::vector<std::size_t> findSteps(std::span<const GainPoint> sorted, double outlierK,
                                   std::size_t minimumSegment) {
    const std::size_t shortest = std::max<std::size_t>(minimumSegment, 1);
    const std::size_t h = std::max<std::size_t>(minimumSegment, 2);
    double noise = noiseLevel(sorted);
    if (!(noise > 0) || !std::isfinite(noise)) return {};
    // Below a few units in the last place of the gains the differences are rounding, not noise.
    double largest = 0;
    for (const GainPoint& p : sorted)
        if (finitePoint(p)) largest = std::max(largest, std::abs(p.gain));
    noise = std::max(noise, 16 * DBL_EPSILON * largest);

    const std::vector<bool> screened = preScreened(sorted, outlierK, h, noise);
    std::vector<GainPoint> kept;
    std::vector<std::size_t> keptIndex;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (screened[i]) continue;
        kept.push_back(sorted[i]);
        keptIndex.push_back(i);
    }
    const std::size_t n = kept.size();
    if (n < 2 * shortest) return {};

    // The penalty of one more segment (BIC-type: level, slope and place of the step, each
    // costing ln n in units of the noise squared).
    const double penalty = 3 * std::log(static_cast<double>(n));
    const LineFit global = fitLine(kept);
    const SegmentCost cost(kept, global, noise);
    const std::vector<std::size_t> candidates =
        candidateBoundaries(kept, global, noise, h, shortest);
    std::vector<std::size_t> steps;
    for (std::size_t b : optimalBoundaries(cost, candidates, n, shortest, penalty))
        steps.push_back(keptIndex[b]);
    return steps;
}

}  // namespace varnello::analysis
