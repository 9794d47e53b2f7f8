#include "graphs/ChartTypes.h"

#include <cmath>

namespace varnello {

// The difference of two finite doubles overflows when they lie far apart on either side of
// zero (-1e308 and 1e308); halves of them never do, so such extents are taken in halves.

double AxisMapping::toPixel(double value) const {
    if (maximum == minimum) return (start + end) / 2;
    const double extent = maximum - minimum;
    if (std::isfinite(extent)) return start + (value - minimum) * (end - start) / extent;
    const double fraction = (value / 2 - minimum / 2) / (maximum / 2 - minimum / 2);
    return start + fraction * (end - start);
}

double AxisMapping::toValue(double pixel) const {
    if (end == start) return minimum;
    const double extent = maximum - minimum;
    if (std::isfinite(extent)) return minimum + (pixel - start) * extent / (end - start);
    const double half = (pixel - start) / (end - start) * (maximum / 2 - minimum / 2);
    return minimum + half + half;
}

}  // namespace varnello
