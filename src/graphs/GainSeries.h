#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/DriftAnalysis.h"

namespace varnello {

class Table;

// Which gain records make the series: one instrument or all, some amplifiers or all, and an
// inclusive date-time range (days).
struct GainSeriesFilter {
    std::optional<std::string> instrument;           // MachineID, table bytes
    std::optional<std::vector<int32_t>> amplifiers;  // absent: every amplifier
    std::optional<double> from;
    std::optional<double> to;
};

// The calibrations of one instrument and amplifier, in table order.
struct GainSeries {
    std::string instrument;  // MachineID, table bytes; a null MachineID reads as empty
    int32_t amplifier = 0;   // a null Amplifier reads as 0, as the graph update reads it
    std::vector<GainPoint> points;
};

// One walk of the gain table: every series the filter lets through that has a point, ordered
// by instrument (bytes) and amplifier. A record without a GainDateTime or a GainValue, or with
// one that is not finite, is no point.
std::vector<GainSeries> readGainSeries(const Table& gain, const GainSeriesFilter& filter = {});

}  // namespace varnello
