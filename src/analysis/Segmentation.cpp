#include "analysis/Segmentation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/AnalysisMath.h"

namespace varnello::analysis {

SegmentCost::SegmentCost(std::span<const GainPoint> points, double noise)
    : times_(points.size()), sums_(points.size() + 1) {
    if (points.empty()) return;
    const LineFit line = fitLine(points);
    const double span = std::max(points.back().time - points.front().time, 1e-300);
    for (std::size_t i = 0; i < points.size(); ++i) {
        times_[i] = points[i].time;
        const long double x = (points[i].time - line.timeMean) / span;
        const long double y = (points[i].gain - line.at(points[i].time)) / noise;
        const Sums& s = sums_[i];
        sums_[i + 1] = {s.x + x, s.y + y, s.xx + x * x, s.xy + x * y, s.yy + y * y};
    }
}

SegmentCost::Window SegmentCost::window(std::size_t begin, std::size_t end) const {
    // The difference in long double keeps the digits a long prefix would cancel; what is left
    // is of the stretch's own size.
    const Sums& a = sums_[begin];
    const Sums& b = sums_[end];
    return {static_cast<double>(end - begin), static_cast<double>(b.x - a.x),
            static_cast<double>(b.y - a.y),   static_cast<double>(b.xx - a.xx),
            static_cast<double>(b.xy - a.xy), static_cast<double>(b.yy - a.yy)};
}

double SegmentCost::operator()(std::size_t begin, std::size_t end) const {
    const Window s = window(begin, end);
    const double cyy = s.yy - s.y * s.y / s.n;
    double rss = cyy;
    if (times_[begin] != times_[end - 1]) {
        const double cxx = s.xx - s.x * s.x / s.n;
        const double cxy = s.xy - s.x * s.y / s.n;
        if (cxx > 0) rss = cyy - cxy * cxy / cxx;
    }
    return std::max(rss, 0.0);
}

double SegmentCost::jumpScore(std::size_t c, std::size_t reach) const {
    const std::size_t n = times_.size();
    const std::size_t begin = c - std::min(reach, c);
    const std::size_t end = c + std::min(reach, n - c);
    const Window all = window(begin, end);
    const Window after = window(c, end);
    // The jump's regressor s (1 after c, else 0), centred: its products with y and itself.
    const double plainSy = after.y - after.n * all.y / all.n;
    const double plainSs = after.n * (all.n - after.n) / all.n;
    double sy = plainSy;
    double ss = plainSs;
    if (times_[begin] != times_[end - 1]) {
        // Less the part of s that a straight line in time explains.
        const double cxx = all.xx - all.x * all.x / all.n;
        const double cxy = all.xy - all.x * all.y / all.n;
        const double csx = after.x - after.n * all.x / all.n;
        if (cxx > 0) {
            const double beta = csx / cxx;
            sy -= beta * cxy;
            ss -= beta * csx;
        }
    }
    if (!(ss > 1e-6 * plainSs)) {
        sy = plainSy;
        ss = plainSs;
    }
    if (!(ss > 0)) return 0;
    return sy / std::sqrt(ss);
}

std::vector<std::size_t> candidateBoundaries(const SegmentCost& cost, std::size_t h,
                                             std::size_t minimumSegment) {
    constexpr double kThreshold = 3;
    constexpr std::size_t kNear = 2;
    // Beyond this reach a jump's standard error is so small that the bends of any real series
    // pass the screen everywhere, and the partitioning would have every boundary to weigh.
    constexpr std::size_t kLongestReach = 25;
    const std::size_t n = cost.size();
    if (minimumSegment > n / 2) return {};
    h = std::min({h, n, kLongestReach});
    std::vector<bool> candidate(n + 1, false);
    for (std::size_t c = 1; c < n; ++c) {
        if (std::abs(cost.jumpScore(c, h)) < kThreshold &&
            std::abs(cost.jumpScore(c, 4 * h)) < kThreshold)
            continue;
        for (std::size_t j = c > kNear ? c - kNear : 0; j <= std::min(c + kNear, n); ++j)
            candidate[j] = true;
    }
    std::vector<std::size_t> boundaries;
    for (std::size_t c = std::max<std::size_t>(minimumSegment, 1); c <= n - minimumSegment; ++c)
        if (candidate[c]) boundaries.push_back(c);
    return boundaries;
}

std::vector<std::size_t> optimalBoundaries(const SegmentCost& cost,
                                           const std::vector<std::size_t>& candidates,
                                           std::size_t minimumSegment, double penalty) {
    const std::size_t n = cost.size();
    std::vector<std::size_t> positions{0};
    positions.insert(positions.end(), candidates.begin(), candidates.end());
    positions.push_back(n);
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();
    std::vector<double> best(positions.size(), kInfinity);
    std::vector<std::size_t> previous(positions.size(), 0);
    best[0] = -penalty;

    // The starts that may still begin the last segment of an optimum, each with the position
    // from which a later start is known to do better.
    struct Start {
        std::size_t at;
        std::size_t beatenFrom;
    };
    std::vector<Start> alive{{0, kNever}};
    std::vector<double> costs;
    for (std::size_t j = 1; j < positions.size(); ++j) {
        std::erase_if(alive, [&](const Start& s) { return s.beatenFrom <= positions[j]; });
        costs.assign(alive.size(), kInfinity);
        for (std::size_t a = 0; a < alive.size(); ++a) {
            const std::size_t i = alive[a].at;
            if (positions[j] - positions[i] < minimumSegment) continue;
            costs[a] = best[i] + cost(positions[i], positions[j]);
            if (costs[a] + penalty < best[j]) {
                best[j] = costs[a] + penalty;
                previous[j] = i;
            }
        }
        // A start i whose cost up to j already exceeds the best total at j does worse than
        // starting at j for every end that j can start a segment to: splitting a segment
        // never adds to its cost. Ends closer to j than the minimum segment may still need i.
        for (std::size_t a = 0; a < alive.size(); ++a) {
            if (costs[a] != kInfinity && costs[a] > best[j])
                alive[a].beatenFrom = std::min(alive[a].beatenFrom, positions[j] + minimumSegment);
        }
        if (best[j] != kInfinity) alive.push_back({j, kNever});
    }
    std::vector<std::size_t> boundaries;
    if (best.back() == kInfinity) return boundaries;
    for (std::size_t j = previous.back(); j != 0; j = previous[j])
        boundaries.push_back(positions[j]);
    std::reverse(boundaries.begin(), boundaries.end());
    return boundaries;
}

}  // namespace varnello::analysis
