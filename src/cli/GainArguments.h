#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/StatsReport.h"
#include "common/IsoDateText.h"
#include "graphs/GainSeries.h"

namespace varnello {
class Table;
}

namespace varnello::cli {

// --amplifier N or all: one amplifier, or none for every amplifier.
std::optional<std::vector<int32_t>> parseAmplifierChoice(const std::string& text);

// --amplifier of the ppm view and the report: "all" (none), or amplifier numbers separated by
// commas, each read as the amplifier combo reads its text.
std::optional<std::vector<int32_t>> parseAmplifierList(const std::string& text);

// The range of --from and --to (empty: not given; none: neither): the whole day of a date;
// --from after --to is refused.
std::optional<DateRange> parseDateRange(const std::string& fromText, const std::string& toText);

// --format text, csv or json.
StatsFormat parseReportFormat(const std::string& text);

// An ISO 8601 date or date-time argument of an option; the message names the option.
IsoDateTimeText parseIsoArgument(const char* option, const std::string& text);

// The gain table of a file, XML or binary; a table without the gain table's fields (a graph
// table, say) is refused by name.
void loadGainTableFile(const std::string& file, Table& gain);
// As loadGainTableFile for any table: a file without the table's declared fields is refused
// as no `what` ("gain table", "service log").
void loadTableFile(const std::string& file, Table& table, const char* what);

// The events of a service log file (--events FILE).
std::vector<ServiceEvent> loadServiceEvents(const std::string& file);

}  // namespace varnello::cli
