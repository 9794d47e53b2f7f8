#pragma once

#include <optional>
#include <span>

#include "analysis/GainPoint.h"

namespace varnello {

// What a ppm deviation is measured from.
enum class PpmReferenceKind { FirstPoint, Mean, Date };
struct PpmReference {
    PpmReferenceKind kind = PpmReferenceKind::FirstPoint;
    double date = 0;  // for Date: the gain of the last point at or before it (else the first)
};

// The reference gain of a series in time order; absent for an empty series.
std::optional<double> referenceGain(std::span<const GainPoint> sorted,
                                    const PpmReference& reference);

// 1e6 * (gain - reference) / reference.
inline double ppmDeviation(double gain, double reference) {
    return 1e6 * (gain - reference) / reference;
}

}  // namespace varnello
