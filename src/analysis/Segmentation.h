#pragma once

// The optimal partitioning of a series into straight-line segments, over given boundaries.

#include <cstddef>
#include <span>
#include <vector>

#include "analysis/GainPoint.h"

namespace varnello::analysis {

// Prefix sums of points in time order (finite), times centred and scaled to about [-1, 1],
// gains less the points' own least-squares line and in units of the noise. The residual sum
// of squares of any stretch's own line comes out in O(1); the sums are kept in long double so
// that the difference of two large sums keeps the digits of a short stretch.
class SegmentCost {
  public:
    SegmentCost(std::span<const GainPoint> points, double noise);

    std::size_t size() const { return times_.size(); }

    // The residual sum of squares of points [begin, end) from their least-squares line, in
    // units of the noise squared; about their mean when all their times are equal.
    double operator()(std::size_t begin, std::size_t end) const;

    // How far a level jump between points c - 1 and c stands out, in standard errors: the
    // jump in the least-squares model of a straight line plus a jump through points
    // [c - reach, c + reach) (cut at the ends). A straight line through the neighbours, a
    // drift of any slope, or a bend (which is symmetric about c to first order) gives
    // none. Where a slope cannot be told from the jump (every time before c equal, and
    // every time after), the plain difference of the two sides' means is tested.
    double jumpScore(std::size_t c, std::size_t reach) const;

  private:
    struct Sums {
        long double x = 0, y = 0, xx = 0, xy = 0, yy = 0;
    };
    // The sums of points [begin, end) and their count.
    struct Window {
        double n, x, y, xx, xy, yy;
    };
    Window window(std::size_t begin, std::size_t end) const;
    std::vector<double> times_;
    std::vector<Sums> sums_;
};

// Where a step may lie: the boundaries c in [minimumSegment, n - minimumSegment] (a step
// before point c) within two of a place whose jump score reaches 3 with a reach of r or of
// 4 r points, r = h up to 25. A drifting or bending series without steps yields few such places, so
// the partitioning over them stays near linear in time for every shape of series.
std::vector<std::size_t> candidateBoundaries(const SegmentCost& cost, std::size_t h,
                                             std::size_t minimumSegment);

// The exact pruned optimal partitioning of points [0, n) over the candidate boundaries
// (ascending, each in [minimumSegment, n - minimumSegment]): the segmentation of least total
// cost, each segment of at least minimumSegment points costing its residual sum of squares
// plus the penalty. Returns the chosen boundaries, ascending.
std::vector<std::size_t> optimalBoundaries(const SegmentCost& cost,
                                           const std::vector<std::size_t>& candidates,
                                           std::size_t minimumSegment, double penalty);

}  // namespace varnello::analysis
