/*
 * The gain-at command prints, for each requested time and each chosen amplifier series of one
 * instrument, the calibration in force at that time, as text, CSV or JSON. parseArguments builds a
 * GainAtRequest. runGainAt reads the times from --at or a run-list file, loads the series with any
 * service events and builds one GainLookup per series. It then makes an Answer for each pair of
 * time and series, and printAnswers writes them out. With --interpolate each lookup gets the
 * segment starts of a drift analysis, which keeps interpolation inside a segment.
 */
#include <charconv>
#include <cmath>
#include <optional>
#include <ostream>
#include <string_view>

#include "analysis/DriftAnalysis.h"
#include "analysis/GainAt.h"
#include "cli/Command.h"
#include "cli/CommandFiles.h"
#include "cli/GainArguments.h"
#include "cli/InstrumentArgument.h"
#include "cli/StatsReport.h"
#include "common/DateTimeValue.h"
#include "common/Error.h"
#include "common/TableBytes.h"
#include "common/WholeFile.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "graphs/GainSeries.h"

namespace varnello::cli {

namespace {

const char* const kUsage =
    "usage: varnello-cli gain-at FILE --instrument ID --amplifier N|all (--at DATETIME | "
    "--times FILE) [--interpolate] [--events FILE] [--format text|csv|json]\n";

// The plain strings are empty, and the optionals unset, when their option is not given.
struct GainAtRequest {
    std::string file, timesFile, eventsFile;
    std::optional<std::string> instrument;  // table bytes
    // The outer optional records whether --amplifier was given; an inner none means all
    // amplifiers, otherwise it holds the single one chosen.
    std::optional<std::optional<std::vector<int32_t>>> amplifiers;
    std::optional<int64_t> at;  // DateTime field milliseconds
    bool interpolate = false;
    StatsFormat format = StatsFormat::Text;
};

// The request the arguments make; none when they do not fit the usage.
std::optional<GainAtRequest> parseArguments(const std::vector<std::string>& args) {
    GainAtRequest request;
    // Every option except --format and --interpolate may appear once; --format may repeat, with
    // the last one winning.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--instrument" && hasValue && !request.instrument) {
            request.instrument = instrumentArgumentBytes(args[++i]);
        } else if (arg == "--amplifier" && hasValue && !request.amplifiers) {
            request.amplifiers = parseAmplifierChoice(args[++i]);
        } else if (arg == "--at" && hasValue && !request.at) {
            request.at = rangeStart(parseIsoArgument("--at", args[++i]));
        } else if (arg == "--times" && hasValue && request.timesFile.empty()) {
            request.timesFile = args[++i];
        } else if (arg == "--events" && hasValue && request.eventsFile.empty()) {
            request.eventsFile = args[++i];
        } else if (arg == "--interpolate") {
            request.interpolate = true;
        } else if (arg == "--format" && hasValue) {
            request.format = parseReportFormat(args[++i]);
        } else if (request.file.empty() && !arg.starts_with("--")) {
            request.file = arg;
        } else {
            return std::nullopt;
        }
    }
    // The instrument and amplifier are required, and so is exactly one of --at and --times: the
    // equality holds both when neither is given and when both are.
    if (request.file.empty() || !request.instrument || !request.amplifiers ||
        request.at.has_value() == !request.timesFile.empty())
        return std::nullopt;
    return request;
}

// The first field of a line of a CSV or text file, unquoted and trimmed.
std::string_view firstField(std::string_view line) {
    // Cuts the line at the first comma, semicolon or tab, then strips blanks and quotes at both
    // ends and a carriage return at the end, so ` "x" ,5` gives `x`.
    line = line.substr(0, line.find_first_of(",;\t"));
    while (!line.empty() && (line.front() == ' ' || line.front() == '"'))
        line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '"' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

// The date-times of a run list: the first field of each line, ISO 8601 ("T" or a blank
// between date and time); a first line that is none is a header; blank lines are skipped.
std::vector<int64_t> readTimes(const std::string& file) {
    requireReadableFile(file);
    FileRead status = FileRead::Done;
    const FileBytes bytes = readWholeFile(file, status);
    if (status != FileRead::Done) throw Error("Cannot read file " + file);
    std::vector<int64_t> times;
    std::string_view text = bytes.text();
    // number counts lines from 1, blank lines included, for the error messages.
    for (size_t number = 1; !text.empty(); ++number) {
        const size_t newline = text.find('\n');
        std::string field(firstField(text.substr(0, newline)));
        // The last line needs no newline: when none is left, the rest of the text is consumed.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (field.empty()) continue;
        // A blank at position 10, just after YYYY-MM-DD, becomes the T that parseIsoDateTime
        // expects.
        if (field.size() > 10 && field[10] == ' ') field[10] = 'T';
        const std::optional<IsoDateTimeText> time = parseIsoDateTime(field);
        if (time) {
            // Each time is the start of its range, so a bare date means the start of that day.
            times.push_back(rangeStart(*time));
        } else if (number > 1) {
            throw Error(formatMessage("%s line %s: '%s' is not an ISO 8601 date or date-time",
                                      {file, std::to_string(number), field}));
        }
    }
    // A file with no times gives no answers: nothing in text, only the header in CSV, and [] in
    // JSON.
    return times;
}

// std::to_chars writes the shortest text that reads back as the same double, independent of the
// locale.
std::string numberText(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Point and calibration times are in days; they are converted to milliseconds for the ISO text.
std::string isoText(double days) {
    return formatIsoMilliseconds(toMilliseconds(days));
}

// An Answer points into runGainAt's series and lookups vectors. Both are complete before any
// Answer is made, so the pointers stay valid.
struct Answer {
    int64_t time;
    const GainSeries* series;
    const GainLookup* lookup;
    GainAt found;
};

// This is the only reason text printed for a missing calibration; it names the series' first
// calibration time.
std::string reasonOf(const Answer& a) {
    return "before the first calibration (" + isoText(a.lookup->points().front().time) + ")";
}

void printAnswers(const std::vector<Answer>& answers, StatsFormat format, std::ostream& out) {
    // CSV gets one header line; JSON is one array, with one object per line.
    if (format == StatsFormat::Csv) out << "time,instrument,amplifier,gain,calibrated,age_days\n";
    if (format == StatsFormat::Json) out << "[";
    for (size_t i = 0; i < answers.size(); ++i) {
        const Answer& a = answers[i];
        const std::string time = formatIsoMilliseconds(a.time);
        const std::string instrument = tableBytesToUtf8(a.series->instrument);
        const GainAt& f = a.found;
        switch (format) {
            case StatsFormat::Text:
                out << time << ' ' << instrument << '/' << a.series->amplifier << ": ";
                if (f.calibration) {
                    out << numberText(*f.gain) << ", calibrated " << isoText(f.calibration->time)
                        << ", " << numberText(f.ageDays) << " days before\n";
                } else {
                    out << "none: " << reasonOf(a) << '\n';
                }
                break;
            case StatsFormat::Csv:
                out << time << ',' << instrument << ',' << a.series->amplifier << ',';
                if (f.calibration) {
                    out << numberText(*f.gain) << ',' << isoText(f.calibration->time) << ','
                        << numberText(f.ageDays);
                } else {
                    // A missing calibration leaves gain, calibrated and age_days empty.
                    out << ",,";
                }
                out << '\n';
                break;
            case StatsFormat::Json:
                // Each object is preceded by a newline if it is the first, and by a comma and
                // newline otherwise.
                out << (i == 0 ? "\n" : ",\n") << "  {\"time\": \"" << time
                    << "\", \"instrument\": ";
                // The instrument name is free text and goes through printJsonString; the time is
                // ISO text written between plain quotes.
                printJsonString(instrument, out);
                out << ", \"amplifier\": " << a.series->amplifier << ", ";
                if (f.calibration) {
                    out << "\"gain\": " << numberText(*f.gain) << ", \"calibrated\": \""
                        << isoText(f.calibration->time)
                        << "\", \"age_days\": " << numberText(f.ageDays) << ", \"reason\": null}";
                } else {
                    out << "\"gain\": null, \"calibrated\": null, \"age_days\": null, "
                           "\"reason\": ";
                    printJsonString(reasonOf(a), out);
                    out << '}';
                }
                break;
        }
    }
    // An empty list prints "[]" on one line.
    if (format == StatsFormat::Json) out << (answers.empty() ? "]\n" : "\n]\n");
}

// Exit 2 for arguments the command cannot take, 1 for a file it cannot read or a series it
// does not hold.
int runGainAt(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const std::optional<GainAtRequest> request = requestOf(parseArguments, args, kUsage, err);
    if (!request) return 2;
    // The gain file is checked before the times are read, so a problem with it is reported first.
    requireReadableFile(request->file);
    const std::vector<int64_t> times =
        request->at ? std::vector<int64_t>{*request->at} : readTimes(request->timesFile);
    Table gain("cdsGainData", gainDataFields());
    loadGainTableFile(request->file, gain);
    std::vector<GainSeries> series =
        readGainSeries(gain, GainSeriesFilter{request->instrument, *request->amplifiers});
    if (!request->eventsFile.empty()) attachEvents(series, loadServiceEvents(request->eventsFile));
    if (series.empty()) {
        // The message names the amplifier only when one was chosen; with all, it names only the
        // instrument.
        throw Error(formatMessage(
            "%s holds no calibration of %s%s",
            {request->file, tableBytesToUtf8(*request->instrument),
             *request->amplifiers ? " amplifier " + std::to_string((**request->amplifiers)[0])
                                  : std::string()}));
    }
    // Interpolation stays within the segments of the drift analysis: never across a step or
    // a service event.
    std::vector<GainLookup> lookups;
    for (const GainSeries& s : series) {
        // Without --interpolate, pieceStarts stays empty and no drift analysis runs.
        std::vector<size_t> pieceStarts;
        if (request->interpolate) {
            const DriftAnalysis analysis = analyseDrift(s.points, DriftSettings(), s.events);
            // Every segment but the first contributes its begin index, so segments beginning at 0,
            // 7 and 12 give piece starts {7, 12}.
            for (size_t i = 1; i < analysis.segments.size(); ++i)
                pieceStarts.push_back(analysis.segments[i].begin);
        }
        lookups.emplace_back(s.points, std::move(pieceStarts));
    }
    std::vector<Answer> answers;
    answers.reserve(times.size() * series.size());
    for (const int64_t time : times) {
        const double days = fromMilliseconds(time);
        // Answers go time by time, and each time lists every series in the order readGainSeries
        // gave them.
        for (size_t s = 0; s < series.size(); ++s)
            answers.push_back(
                {time, &series[s], &lookups[s], lookups[s].at(days, request->interpolate)});
    }
    printAnswers(answers, request->format, out);
    // Times before a series' first calibration still give exit 0; they are printed as none.
    return 0;
}

// Constructing this static object adds gain-at to the command registry before main runs.
const CommandRegistration kRegistration{
    {"gain-at",
     "FILE --instrument ID --amplifier N|all (--at DATETIME | --times FILE) [--interpolate] "
     "[--events FILE] [--format text|csv|json]",
     "print the calibration valid at each time (the last at or before it) of each chosen "
     "amplifier of a gain table: its gain, date-time and age in days, none before the first; "
     "--times reads the date-times from the first field of each line of a CSV or text file; "
     "--interpolate gives the value on the straight line to the next calibration, never "
     "across a step or a service event of --events",
     runGainAt}};

}  // namespace

}  // namespace varnello::cli
