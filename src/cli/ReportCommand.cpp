/*
 * Implements report. parseReportArguments gathers the file, output, filter, date texts, events and
 * settings. runReport then reads the gain table and keeps the series the filter chooses. It
 * attaches service events when a file is given. Finally it builds a drift report from the series,
 * the date choice, default drift settings and the settings file's control limits, and writes it as
 * a PDF.
 */
#include <ostream>

#include "cli/Command.h"
#include "cli/CommandFiles.h"
#include "cli/GainArguments.h"
#include "cli/InstrumentArgument.h"
#include "cli/PlotRender.h"
#include "common/Error.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "profile/ControlLimitsSetting.h"
#include "profile/MachinePaths.h"
#include "profile/PrivateProfile.h"
#include "report/DriftReportRequest.h"

namespace varnello::cli {

namespace {

const char* const kUsage =
    "usage: varnello-cli report FILE [--instrument ID] [--amplifier all|N[,N...]] [--from DATE] "
    "[--to DATE] [--events FILE] [--settings FILE] --out REPORT.pdf\n";

struct ReportArguments {
    std::string file, out, events, settings;
    GainSeriesFilter filter;
    std::string fromText, toText;
    // Parsed from fromText and toText after every argument is read; the texts are also kept, as
    // they are passed on to the report.
    std::optional<DateRange> range;
};

std::optional<ReportArguments> parseReportArguments(const std::vector<std::string>& args) {
    ReportArguments request;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option given as the last argument has no value and falls through to the refusal.
        const bool hasValue = i + 1 < args.size();
        if (arg == "--instrument" && hasValue) {
            request.filter.instrument = instrumentArgumentBytes(args[++i]);
        } else if (arg == "--amplifier" && hasValue) {
            request.filter.amplifiers = parseAmplifierList(args[++i]);
        } else if (arg == "--from" && hasValue) {
            request.fromText = args[++i];
        } else if (arg == "--to" && hasValue) {
            request.toText = args[++i];
        } else if (arg == "--events" && hasValue) {
            request.events = args[++i];
        } else if (arg == "--settings" && hasValue) {
            request.settings = args[++i];
        } else if (arg == "--out" && hasValue) {
            request.out = args[++i];
        } else if (request.file.empty() && !arg.starts_with("--")) {
            request.file = arg;
        } else {
            return std::nullopt;
        }
    }
    // Both the table file and --out are required; every other option may be left out.
    if (request.file.empty() || request.out.empty()) return std::nullopt;
    request.range = parseDateRange(request.fromText, request.toText);
    return request;
}

// Exit 2 for arguments the command cannot take, 1 for a file it cannot read or write.
int runReport(const std::vector<std::string>& args, std::ostream&, std::ostream& err) {
    const std::optional<ReportArguments> request =
        requestOf(parseReportArguments, args, kUsage, err);
    if (!request) return 2;
    const DriftReportChoice choice{request->filter.instrument, request->range, request->fromText,
                                   request->toText};
    requireReadableFile(request->file);
    // The events and settings names are checked against the output as well, even when they were
    // left empty.
    refuseOutputOverInput(request->out, {request->file, request->events, request->settings});
    Table gain("cdsGainData", gainDataFields());
    loadGainTableFile(request->file, gain);
    std::vector<GainSeries> series = readGainSeries(gain, request->filter);
    // Events load only when a file is given, and the last argument of makeDriftReport tells the
    // report whether any were asked for.
    if (!request->events.empty()) attachEvents(series, loadServiceEvents(request->events));
    // Without --settings, the control limits come from Varnello.INI in the installed settings
    // folder.
    const std::filesystem::path settings =
        request->settings.empty() ? MachinePaths::installed().settingsFolder() / "Varnello.INI"
                                  : std::filesystem::path(request->settings);
    DriftReportRequest report =
        makeDriftReport(series, choice, DriftSettings{},
                        readControlLimits(PrivateProfile(settings)), !request->events.empty());
    writeReportFile(report, request->out);
    return 0;
}

const CommandRegistration kRegistration{
    {"report",
     "FILE [--instrument ID] [--amplifier all|N[,N...]] [--from DATE] [--to DATE] "
     "[--events FILE] [--settings FILE] --out REPORT.pdf",
     "write the drift report of a gain table as a PDF file: a page with the figures of every "
     "chosen amplifier (all by default) within the date range, as stats prints them, with the "
     "latest control-limit verdict and the service events of --events, then a page per amplifier "
     "with its ppm chart, steps, segments and events; A4 paper, or Letter in the regions that "
     "use it",
     runReport}};

}  // namespace

}  // namespace varnello::cli
