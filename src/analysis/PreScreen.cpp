#include "analysis/PreScreen.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "analysis/AnalysisMath.h"

namespace varnello::analysis {

namespace {

bool finitePoint(const GainPoint& p) {
    return std::isfinite(p.time) && std::isfinite(p.gain);
}

// Windows up to this reach are screened directly, each in O(h); wider ones through the
// sliding median, in O(log n) per point.
constexpr std::size_t kDirectReach = 32;

// The median of a window that slides over values, kept as counts per rank in a Fenwick tree.
class SlidingMedian {
  public:
    explicit SlidingMedian(const std::vector<double>& values)
        : values_(values), rank_(values.size()), byRank_(values.size()), tree_(values.size() + 1) {
        std::iota(byRank_.begin(), byRank_.end(), std::size_t{0});
        std::stable_sort(byRank_.begin(), byRank_.end(),
                         [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
        for (std::size_t r = 0; r < byRank_.size(); ++r)
            rank_[byRank_[r]] = r;
    }

    void add(std::size_t i) { update(rank_[i], 1); }
    void remove(std::size_t i) { update(rank_[i], -1); }

    // The median of the values in the window: the mean of the two middle ones for an even
    // count. The window must not be empty.
    double median() const {
        const std::size_t half = count_ / 2;
        if (count_ % 2 == 1) return smallest(half);
        return (smallest(half - 1) + smallest(half)) / 2;
    }

  private:
    void update(std::size_t rank, int delta) {
        count_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(count_) + delta);
        for (std::size_t p = rank + 1; p < tree_.size(); p += p & (~p + 1))
            tree_[p] += delta;
    }

    // The value of the k-th smallest (from 0) in the window.
    double smallest(std::size_t k) const {
        std::size_t position = 0;
        std::size_t step = std::bit_floor(tree_.size() - 1);
        for (; step > 0; step /= 2) {
            const std::size_t next = position + step;
            if (next < tree_.size() && static_cast<std::size_t>(tree_[next]) <= k) {
                position = next;
                k -= static_cast<std::size_t>(tree_[next]);
            }
        }
        return values_[byRank_[position]];
    }

    const std::vector<double>& values_;
    std::vector<std::size_t> rank_;    // the rank of each value, ties in index order
    std::vector<std::size_t> byRank_;  // the value index of each rank
    std::vector<int32_t> tree_;        // Fenwick tree of the window's count per rank
    std::size_t count_ = 0;
};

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
    const std::size_t n = gains.size();
    h = std::min(h, n);
    const double limit = k * noise;
    const auto windowOf = [&](std::size_t j) {
        return std::pair(j > h ? j - h : 0, std::min(j + h + 1, n));
    };

    if (h > kDirectReach) {
        SlidingMedian window(gains);
        std::size_t from = 0;
        std::size_t to = 0;
        for (std::size_t j = 0; j < n; ++j) {
            const auto [first, end] = windowOf(j);
            for (; to < end; ++to)
                window.add(to);
            for (; from < first; ++from)
                window.remove(from);
            screened[index[j]] = std::abs(gains[j] - window.median()) > limit;
        }
        return screened;
    }

    std::vector<double> window;
    for (std::size_t j = 0; j < n; ++j) {
        const auto [from, to] = windowOf(j);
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

}  // namespace varnello::analysis
