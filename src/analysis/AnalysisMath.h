#pragma once

// Small numeric tools of the drift figures: compensated sums, medians and straight-line fits.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "analysis/GainPoint.h"

namespace varnello::analysis {

// Neumaier's compensated sum: the rounding error of every addition is carried along, so that
// sums of values near 1 with tiny differences keep their digits.
class CompensatedSum {
  public:
    void add(double x) {
        const double t = sum_ + x;
        if (std::abs(sum_) >= std::abs(x))
            carry_ += (sum_ - t) + x;
        else
            carry_ += (x - t) + sum_;
        sum_ = t;
    }
    double value() const { return sum_ + carry_; }

  private:
    double sum_ = 0;
    double carry_ = 0;
};

// The mean of value(0) .. value(n - 1), n > 0, from their compensated sum.
template <class Value>
double compensatedMean(std::size_t n, Value value) {
    CompensatedSum sum;
    for (std::size_t i = 0; i < n; ++i)
        sum.add(value(i));
    return sum.value() / static_cast<double>(n);
}

// The sample standard deviation (n - 1) of value(0) .. value(n - 1), n > 1, given their mean
// from compensatedMean: a corrected two-pass sum.
template <class Value>
double sampleSdAbout(std::size_t n, Value value, double mean) {
    CompensatedSum squares;
    CompensatedSum deviations;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = value(i) - mean;
        squares.add(d * d);
        deviations.add(d);
    }
    const double dn = static_cast<double>(n);
    const double ss = squares.value() - deviations.value() * deviations.value() / dn;
    return std::sqrt(std::max(ss, 0.0) / (dn - 1));
}

template <class Value>
double sampleSd(std::size_t n, Value value) {
    return sampleSdAbout(n, value, compensatedMean(n, value));
}

// The median of the values (reordered in place), the mean of the two middle values for an even
// count; NaN sorts last, so that a stray NaN cannot break the partition. Empty: NaN.
double medianInPlace(std::vector<double>& values);

// The least-squares line of gain on time through points; a flat line through the mean when
// there are fewer than two points or every time is the same.
struct LineFit {
    double timeMean = 0;
    double gainMean = 0;
    double slope = 0;
    double at(double time) const { return gainMean + slope * (time - timeMean); }
};
LineFit fitLine(std::span<const GainPoint> points);

// What differences of gains up to are rounding, not noise or scatter: 16 units in the last
// place of the largest finite gain.
double roundingLevel(std::span<const GainPoint> points);

// True when every point has the same time.
bool allTimesEqual(std::span<const GainPoint> points);

}  // namespace varnello::analysis
