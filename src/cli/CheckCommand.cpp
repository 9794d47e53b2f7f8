/*
 * Implements the check command: it reads control limits from a settings file and a gain table,
 * analyses the drift of each selected instrument/amplifier series, judges each series' latest
 * calibration and prints one monitoring-plugin status line whose state is also the exit status.
 * parseArguments builds a CheckRequest, and runCheck loads the files and runs analyseSeries.
 * checkSeries turns each SeriesDrift into an AmplifierCheck, and statusOf folds those into the
 * worst state, its message and performance data. Any exception inside runCheck, bad arguments
 * included, becomes an UNKNOWN line on standard output with exit 3, so nothing is written to the
 * error stream.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <ostream>
#include <utility>

#include "analysis/ControlLimits.h"
#include "analysis/DriftAnalysis.h"
#include "cli/Command.h"
#include "cli/CommandFiles.h"
#include "cli/GainArguments.h"
#include "cli/InstrumentArgument.h"
#include "common/DateTimeValue.h"
#include "common/Error.h"
#include "common/TableBytes.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "graphs/GainSeries.h"
#include "profile/ControlLimitsSetting.h"
#include "profile/MachinePaths.h"
#include "profile/PrivateProfile.h"

namespace varnello::cli {

namespace {

// The monitoring-plugin states, in the exit statuses they have.
enum State { kOk = 0, kWarning = 1, kCritical = 2, kUnknown = 3 };

// Any value other than the three named states, kUnknown included, prints as UNKNOWN.
const char* stateName(State state) {
    switch (state) {
        case kOk:
            return "OK";
        case kWarning:
            return "WARNING";
        case kCritical:
            return "CRITICAL";
        default:
            return "UNKNOWN";
    }
}

// Which state outweighs which when several amplifiers are checked.
int weight(State state) {
    switch (state) {
        case kCritical:
            return 3;
        case kWarning:
            return 2;
        // UNKNOWN ranks below WARNING and CRITICAL, so an amplifier without data only outweighs
        // OK, and a warning elsewhere still decides the state.
        case kUnknown:
            return 1;
        default:
            return 0;
    }
}

// The parsed check command line. Empty settings means the installed machine's settings file, empty
// events means no service log, and an unset since means no age requirement.
struct CheckRequest {
    std::string file;
    std::string settings;
    std::string events;  // a service log file
    GainSeriesFilter filter;
    std::optional<int64_t> since;  // DateTime field milliseconds
};

// Each option takes the next argument as its value and may repeat, with the last one winning; the
// first argument not starting with "--" is the gain file. Any of these gives none, which runCheck
// turns into the usage error: an option given last without a value, a second file, an unknown
// option or no file at all. Bad values of --instrument, --amplifier and --since throw Error
// instead.
std::optional<CheckRequest> parseArguments(const std::vector<std::string>& args) {
    CheckRequest request;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--instrument" && hasValue) {
            request.filter.instrument = instrumentArgumentBytes(args[++i]);
        } else if (arg == "--amplifier" && hasValue) {
            request.filter.amplifiers = parseAmplifierChoice(args[++i]);
        } else if (arg == "--since" && hasValue) {
            // Only the start of the range the text denotes is kept, so a bare date counts from the
            // beginning of that day.
            request.since = rangeStart(parseIsoArgument("--since", args[++i]));
        } else if (arg == "--settings" && hasValue) {
            request.settings = args[++i];
        } else if (arg == "--events" && hasValue) {
            request.events = args[++i];
        } else if (request.file.empty() && !arg.starts_with("--")) {
            request.file = arg;
        } else {
            return std::nullopt;
        }
    }
    if (request.file.empty()) return std::nullopt;
    return request;
}

// Gives one decimal for the status line; with sign, positive values get a plus, so 3.14 prints as
// "+3.1" and -0.96 as "-1.0".
std::string fixed(double value, bool sign) {
    char text[64];
    std::snprintf(text, sizeof text, sign ? "%+.1f" : "%.1f", value);
    return text;
}

// A number in performance data: plain decimals, at most three, without trailing zeros.
std::string dataNumber(double value) {
    char text[64];
    // For -0.0004, "%.3f" gives "-0.000"; the loop strips it to "-0.", the dot goes, and the "-0"
    // left is returned as "0". For 2.5, "2.500" becomes "2.5".
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string number = text;
    while (number.ends_with('0'))
        number.pop_back();
    if (number.ends_with('.')) number.pop_back();
    return number == "-0" ? "0" : number;
}

// The outcome for one series. state stays kUnknown unless a verdict of Within, Warning or Action
// sets it, and why is filled for each unknown outcome. verdict is left default-constructed when
// the since test fails.
struct AmplifierCheck {
    std::string name;  // "TRI/3", UTF-8
    State state = kUnknown;
    std::string why;  // for an unknown state
    CalibrationVerdict verdict;
};

// Judges only the latest point of the series; the analysis must hold at least one point, since
// last is its final index.
AmplifierCheck checkSeries(const SeriesDrift& series, const ControlLimits& limits,
                           const std::optional<int64_t>& since) {
    AmplifierCheck check;
    check.name = tableBytesToUtf8(series.instrument) + "/" + std::to_string(series.amplifier);
    const DriftAnalysis& analysis = series.analysis;
    const size_t last = analysis.points.size() - 1;
    // A series whose latest calibration precedes --since is unknown and gets no verdict. The
    // comparison is made in the points' time unit, hence fromMilliseconds.
    if (since && analysis.points[last].time < fromMilliseconds(*since)) {
        check.why = check.name + " has no calibration since " + formatIsoMilliseconds(*since);
        return check;
    }
    // Verdicts are computed for every point of the analysis and only the latest one is kept.
    check.verdict = verdictsOf(analysis, limits)[last];
    switch (check.verdict.verdict) {
        case Verdict::None:
            check.why = check.name +
                        " has no verdict: fewer than 5 calibrations before its latest in its "
                        "segment, or no gain to predict";
            break;
        case Verdict::Within:
            check.state = kOk;
            break;
        case Verdict::Warning:
            check.state = kWarning;
            break;
        case Verdict::Action:
            check.state = kCritical;
            break;
    }
    return check;
}

// The state of a check (its worst amplifier's) and its status line, in the monitoring-plugin
// convention.
std::pair<State, std::string> statusOf(const std::vector<AmplifierCheck>& checks) {
    // The worst state names the amplifier furthest beyond its action limit among those in it,
    // and how many more share it.
    const auto beyond = [](const AmplifierCheck& c) {
        // Gives the deviation as a multiple of the action limit, sign ignored: -6 ppm against an
        // action limit of 4 gives 1.5.
        return std::fabs(c.verdict.deviationPpm) / c.verdict.actionPpm;
    };
    // Needs at least one check, and runCheck refuses an empty series list before calling. The scan
    // keeps the first check of the heaviest state. Within WARNING or CRITICAL it is replaced only
    // by a check further beyond its action limit; among OK or UNKNOWN checks the first one stays.
    const AmplifierCheck* worst = &checks[0];
    for (const AmplifierCheck& c : checks) {
        if (weight(c.state) > weight(worst->state) ||
            (c.state == worst->state && (c.state == kWarning || c.state == kCritical) &&
             beyond(c) > beyond(*worst)))
            worst = &c;
    }
    // Counts every check in the worst state, the worst one included, so "2 more" means three
    // amplifiers share it.
    const auto alike = std::count_if(checks.begin(), checks.end(), [&](const AmplifierCheck& c) {
        return c.state == worst->state;
    });
    std::string line = std::string("GAIN ") + stateName(worst->state) + " - ";
    if (worst->state == kUnknown) {
        line += worst->why;
    } else if (worst->state == kOk) {
        line += std::to_string(checks.size()) +
                (checks.size() == 1 ? " amplifier" : " amplifiers") + " within limits";
    } else {
        line += worst->name + " " + fixed(worst->verdict.deviationPpm, true) + " ppm (warning " +
                fixed(worst->verdict.warningPpm, false) + ", action " +
                fixed(worst->verdict.actionPpm, false) + ")";
        if (alike > 1) line += ", " + std::to_string(alike - 1) + " more";
    }
    std::string data;
    for (const AmplifierCheck& c : checks) {
        // Performance data lists only amplifiers with a verdict, each as
        // 'name'=deviationppm;warning;action, such as 'TRI/3'=-1.2ppm;3;5, separated by blanks.
        if (c.verdict.verdict == Verdict::None || c.state == kUnknown) continue;
        data += (data.empty() ? "" : " ") + ("'" + c.name + "'=") +
                dataNumber(c.verdict.deviationPpm) + "ppm;" + dataNumber(c.verdict.warningPpm) +
                ";" + dataNumber(c.verdict.actionPpm);
    }
    // The performance data follows " | " in the plugin convention; a check where every amplifier
    // is unknown has none.
    if (!data.empty()) line += " | " + data;
    return {worst->state, line};
}

// Every failure is UNKNOWN (exit 3), as monitoring systems expect of a plugin.
int runCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream&) {
    // The error stream is unused: every failure is reported as an UNKNOWN status line on out,
    // where monitoring systems read it.
    try {
        const std::optional<CheckRequest> request = parseArguments(args);
        if (!request) {
            throw Error(
                "usage: varnello-cli check FILE [--instrument ID] [--amplifier N|all] "
                "[--since DATE] [--events FILE] [--settings FILE]");
        }
        // Without --settings, Varnello.INI in the installed machine's settings folder is read.
        const std::filesystem::path settings =
            request->settings.empty() ? MachinePaths::installed().settingsFolder() / "Varnello.INI"
                                      : std::filesystem::path(request->settings);
        // The limits are read before the gain file is checked, so a settings problem is reported
        // first.
        const ControlLimits limits = readControlLimits(PrivateProfile(settings));
        requireReadableFile(request->file);
        Table gain("cdsGainData", gainDataFields());
        loadGainTableFile(request->file, gain);
        std::vector<GainSeries> found = readGainSeries(gain, request->filter);
        if (!request->events.empty()) attachEvents(found, loadServiceEvents(request->events));
        const std::vector<SeriesDrift> series = analyseSeries(found, std::nullopt, DriftSettings());
        // With no series to judge, the check ends as UNKNOWN through the catch below, so statusOf
        // is never given an empty list.
        if (series.empty()) throw Error(request->file + " holds no calibration to check");
        std::vector<AmplifierCheck> checks;
        for (const SeriesDrift& s : series)
            checks.push_back(checkSeries(s, limits, request->since));
        const auto [state, line] = statusOf(checks);
        out << line << "\n";
        // The State values equal the plugin exit statuses, so the state is returned directly as
        // the exit code.
        return state;
    } catch (const std::exception& error) {
        out << "GAIN UNKNOWN - " << error.what() << "\n";
        return kUnknown;
    }
}

// Constructing this static object adds the command to the registry before main runs.
const CommandRegistration kRegistration{
    {"check",
     "FILE [--instrument ID] [--amplifier N|all] [--since DATE] [--events FILE] "
     "[--settings FILE]",
     "judge each amplifier's latest calibration against the control limits of the settings "
     "file (the machine's, or FILE) and print one status line as a monitoring plugin does: "
     "exit 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN (no data, an unreadable file, bad arguments)",
     runCheck}};

}  // namespace

}  // namespace varnello::cli
