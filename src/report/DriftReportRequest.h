#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "analysis/ControlLimits.h"
#include "analysis/DriftAnalysis.h"

namespace varnello {

// What a drift report shows: the series of an instrument (or of several), each analysed over
// its calibrations within the period.
struct DriftReportRequest {
    std::string instrument;          // the heading's instrument line (UTF-8)
    std::string from, to;            // the period's ends as chosen or as found
    double periodStart = -HUGE_VAL;  // the period in days: the events listed lie within it
    double periodEnd = HUGE_VAL;
    std::string made{};               // the date the report is made; empty: today
    std::vector<SeriesDrift> series;  // in the order of the table
    ControlLimits limits{};
    bool withEvents = false;  // a service log was given: events are counted and listed
    bool letter = false;      // US Letter paper; else A4
};

// The period's ends as chosen (empty: not chosen) and the instrument chosen (table bytes;
// none: every instrument of the series).
struct DriftReportChoice {
    std::optional<std::string> instrument;
    std::optional<DateRange> range;
    std::string fromText, toText;
};

// The report of the series within the range, analysed with the settings. An end of the period
// not chosen is the date of the earliest first or latest last calibration in it; the instrument
// line names the instrument chosen, else those of the series analysed, in their order.
DriftReportRequest makeDriftReport(const std::vector<GainSeries>& series,
                                   const DriftReportChoice& choice, const DriftSettings& settings,
                                   const ControlLimits& limits, bool withEvents);

}  // namespace varnello
