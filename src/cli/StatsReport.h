#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/DriftAnalysis.h"

namespace varnello::cli {

enum class StatsFormat { Text, Csv, Json };

// Prints the figures of every series, in the order given.
//  - Json: an array of one object per series with the keys instrument, amplifier, n, first,
//    last, mean, sd_ppm, robust_sd_ppm, slope_ppm_per_year, slope_ci95_ppm_per_year,
//    day_to_day_ppm, max_jump_ppm, outliers, and with `steps` also steps (date, size_ppm,
//    explained) and segments (from, to, n, mean, sd_ppm, slope_ppm_per_year, and event, with
//    its kind and date, where a service event starts the segment). An absent figure is null.
//  - Csv: a header of the same names (without steps and segments), one line per series; an
//    absent figure is an empty cell.
//  - Text: an aligned table for people, figures rounded, "-" for an absent one; with `steps`
//    each series' steps and segments under its line, with the columns explained and event
//    where the series has a service event. No series at all: one line saying so.
// Dates are ISO 8601 to the millisecond; JSON and CSV numbers carry 17 significant digits.
void printStatsReport(const std::vector<SeriesDrift>& series, StatsFormat format, bool steps,
                      std::ostream& out);

// A JSON string of UTF-8 text, quoted and escaped.
void printJsonString(std::string_view text, std::ostream& out);

}  // namespace varnello::cli
