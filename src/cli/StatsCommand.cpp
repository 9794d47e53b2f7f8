/*
 * Runs the stats command. It reads the arguments into a StatsRequest and loads the named gain file
 * into a table of the gain-data schema. It then reads series from that table under the request's
 * filter and, when asked, attaches service events from a log file. Finally it analyses the series
 * and prints the report in the chosen format. Arguments that do not fit the usage end in exit code
 * 2, while a value that does not parse throws its own message. kRegistration ties the command
 * name, usage and summary to runStats.
 */
#include <charconv>
#include <cmath>
#include <optional>
#include <ostream>
#include <string_view>

#include "analysis/DriftAnalysis.h"
#include "cli/Command.h"
#include "cli/CommandFiles.h"
#include "cli/GainArguments.h"
#include "cli/InstrumentArgument.h"
#include "cli/StatsReport.h"
#include "common/DateTimeValue.h"
#include "common/Error.h"
#include "common/IsoDateText.h"
#include "common/TableBytes.h"
#include "datastore/FieldDef.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/packet/TableFiles.h"
#include "graphs/AmplifierNumber.h"
#include "graphs/GainSeries.h"

namespace varnello::cli {

namespace {

const char* const kUsage =
    "usage: varnello-cli stats FILE [--instrument ID] [--amplifier N|all] [--from DATE] "
    "[--to DATE] [--steps] [--outlier-k K] [--min-segment N] [--exclude-outliers] "
    "[--events FILE] [--format text|csv|json]\n";

double parseOutlierK(const std::string& text) {
    double k = 0;
    // The whole text must parse as one finite number above zero: "2.5" gives 2.5, while "2.5x",
    // "0", "-1" and "inf" all throw.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), k);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(k) || k <= 0)
        throw Error(formatMessage("--outlier-k '%s' is not a finite number above 0", {text}));
    return k;
}

size_t parseMinimumSegment(const std::string& text) {
    size_t n = 0;
    // Unsigned from_chars rejects a sign and reports out-of-range on overflow, so "-3" and a
    // too-long number throw just like text that does not read. Both bounds are inclusive.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || n < kFewestSegmentPoints ||
        n > kMostSegmentPoints) {
        throw Error(formatMessage(
            "--min-segment '%s' is not a whole number from %s to %s",
            {text, std::to_string(kFewestSegmentPoints), std::to_string(kMostSegmentPoints)}));
    }
    return n;
}

// What a stats command asks for.
struct StatsRequest {
    std::string file;
    std::string events;  // a service log file
    GainSeriesFilter filter;
    DriftSettings settings;
    StatsFormat format = StatsFormat::Text;
    bool steps = false;
    std::optional<DateRange> range;
};

// The request the arguments make; none when they do not fit the usage. A value that does not
// read throws its message.
std::optional<StatsRequest> parseStatsArguments(const std::vector<std::string>& args) {
    StatsRequest request;
    std::string fromText, toText;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option takes the next argument only when one exists. A trailing "--from" therefore
        // falls through to the file case, which refuses it for its "--" prefix, so the usage is
        // reported. A repeated option overwrites the earlier value.
        const bool hasValue = i + 1 < args.size();
        if (arg == "--instrument" && hasValue) {
            request.filter.instrument = instrumentArgumentBytes(args[++i]);
        } else if (arg == "--amplifier" && hasValue) {
            request.filter.amplifiers = parseAmplifierChoice(args[++i]);
        } else if (arg == "--from" && hasValue) {
            fromText = args[++i];
        } else if (arg == "--to" && hasValue) {
            toText = args[++i];
        } else if (arg == "--steps") {
            request.steps = true;
        } else if (arg == "--outlier-k" && hasValue) {
            request.settings.outlierK = parseOutlierK(args[++i]);
        } else if (arg == "--min-segment" && hasValue) {
            request.settings.minimumSegment = parseMinimumSegment(args[++i]);
        } else if (arg == "--exclude-outliers") {
            request.settings.excludeOutliers = true;
        } else if (arg == "--events" && hasValue) {
            request.events = args[++i];
        } else if (arg == "--format" && hasValue) {
            request.format = parseReportFormat(args[++i]);
        } else if (request.file.empty() && !arg.starts_with("--")) {
            request.file = arg;
        } else {
            return std::nullopt;
        }
    }
    if (request.file.empty()) return std::nullopt;
    // Dates are parsed after the loop, so --from and --to may come in any order. Either text stays
    // empty when its option is absent.
    request.range = parseDateRange(fromText, toText);
    return request;
}

// Exit 2 for arguments the command cannot take, 1 for a file it cannot read.
int runStats(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const std::optional<StatsRequest> request = requestOf(parseStatsArguments, args, kUsage, err);
    if (!request) return 2;
    const std::string& file = request->file;
    // The file is checked before the table is built and loaded, and series are read only from the
    // loaded table under the filter.
    requireReadableFile(file);
    Table gain("cdsGainData", gainDataFields());
    loadGainTableFile(file, gain);
    std::vector<GainSeries> series = readGainSeries(gain, request->filter);
    // Events are attached only when --events named a log, and before the analysis so that segments
    // can start at them.
    if (!request->events.empty()) attachEvents(series, loadServiceEvents(request->events));
    printStatsReport(analyseSeries(series, request->range, request->settings), request->format,
                     request->steps, out);
    return 0;
}

const CommandRegistration kRegistration{
    {"stats",
     "FILE [--instrument ID] [--amplifier N|all] [--from DATE] [--to DATE] [--steps] "
     "[--outlier-k K] [--min-segment N] [--exclude-outliers] [--events FILE] "
     "[--format text|csv|json]",
     "print the drift figures of each instrument and amplifier of a gain table (scatter and "
     "drift in ppm, steps, outliers), optionally within a date range",
     runStats}};

}  // namespace

}  // namespace varnello::cli
