#include "graphs/ChartTypes.h"

namespace varnello {

double AxisMapping::toPixel(double value) const {
    if (maximum == minimum) return (start + end) / 2;
    return start + (value - minimum) * (end - start) / (maximum - minimum);
}

double AxisMapping::toValue(double pixel) const {
    if (end == start) return minimum;
    return minimum + (pixel - start) * (maximum - minimum) / (end - start);
}

}  // namespace varnello
