#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/DriftAnalysis.h"

namespace varnello {

class Table;

// Which gain records make the series: one instrument or all, some amplifiers or all. A date
// range is the analysis's to apply (analyseSeries).
struct GainSeriesFilter {
    std::optional<std::string> instrument;           // MachineID, table bytes
    std::optional<std::vector<int32_t>> amplifiers;  // absent: every amplifier
};

// One walk of the gain table: every series the filter lets through that has a point, ordered
// by instrument (bytes) and amplifier, each series' points in table order. A null MachineID
// reads as empty, a null Amplifier as 0 (as the graph update reads it). A record without a
// GainDateTime or a GainValue, or with one that is not finite, is no point.
std::vector<GainSeries> readGainSeries(const Table& gain, const GainSeriesFilter& filter = {});

// One record of the service log.
struct ServiceEvent {
    std::string instrument;  // MachineID, table bytes
    int32_t amplifier = 0;   // 0: every amplifier of the instrument
    ServiceMark mark;        // date-time and kind (table bytes)
};

// The posted records of a service log in time order (stably); a record without a date-time
// is no event, a null MachineID or Kind reads as empty, a null Amplifier as 0.
std::vector<ServiceEvent> readServiceEvents(const Table& log);

// The events that apply to an amplifier of an instrument (none: of any instrument): its own
// and those of every amplifier (all that apply when the amplifier is not known), in time order.
std::vector<ServiceMark> eventsFor(const std::vector<ServiceEvent>& events,
                                   const std::optional<std::string>& instrument,
                                   std::optional<int32_t> amplifier);

// Gives each series the events that apply to it.
void attachEvents(std::vector<GainSeries>& series, const std::vector<ServiceEvent>& events);

}  // namespace varnello
