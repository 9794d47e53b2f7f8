/*
 * Implements the plot command. runPlot reads the arguments into a PlotRequest and checks that
 * their combination is allowed. It then fills the request's series in one of two ways: readSeries
 * gives the gain view of a graph table or of one amplifier, and readPpmSeries gives the ppm
 * deviations of a gain table's amplifiers against a reference and control limits. The request then
 * goes to renderPlot. Gestures from --drag and --wheel stay in the request in argument order.
 * Argument errors print the usage and return 2, while bad numbers, sizes, references and
 * unsuitable files throw Error.
 */
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>

#include "cli/Command.h"
#include "cli/CommandFiles.h"
#include "cli/GainArguments.h"
#include "cli/InstrumentArgument.h"
#include "cli/PlotRender.h"
#include "common/DateTimeValue.h"
#include "common/Error.h"
#include "common/IsoDateText.h"
#include "common/TableBytes.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/packet/TableFiles.h"
#include "graphs/AmplifierGraph.h"
#include "graphs/AmplifierNumber.h"
#include "graphs/GainSeries.h"
#include "graphs/PointChart.h"
#include "graphs/PpmChart.h"
#include "profile/ControlLimitsSetting.h"
#include "profile/MachinePaths.h"
#include "profile/PrivateProfile.h"

namespace varnello::cli {

namespace {

// The chart's size on the Graphs tab of the main window at its default size of 800 x 480:
// the tab page measures 792 x 413 there (measured on the widget, offscreen platform), less
// the 254-pixel panel on the right.
constexpr int kDefaultWidth = 792 - 254;
constexpr int kDefaultHeight = 413;

// Both forms are printed whenever an argument is unknown, lacks its values, or the combination is
// refused.
const char* const kUsage =
    "usage: varnello-cli plot FILE [--amplifier TEXT [--instrument ID]] [--size WxH] "
    "[--drag left|right X1 Y1 X2 Y2]... [--wheel N]... [--layout] [--picture OUT.ppm] "
    "[--out OUT.jpg|png|svg|pdf] [--events FILE]\n"
    "       varnello-cli plot FILE --ppm [--reference first|mean|DATE] "
    "[--amplifier all|N[,N...]] [--instrument ID] [--size WxH] [--drag ...]... [--wheel N]... "
    "[--layout] [--picture OUT.ppm] [--out OUT.jpg|png|svg|pdf] [--events FILE] [--settings "
    "FILE]\n";

// Accepts only a whole decimal int that fills the entire text: "-3" parses, but "+3", " 3", "3px",
// the empty text and values beyond int's range fail.
bool parseInt(std::string_view text, int& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Used for drag coordinates and wheel steps; unlike the usage errors, a malformed number throws
// instead of returning 2.
int parseNumber(const std::string& text) {
    int value = 0;
    if (!parseInt(text, value))
        throw Error(formatMessage("'%s' is not a valid integer value", {text}));
    return value;
}

// Splits at the first 'x': "800x600" gives 800 by 600, while "x600", "800x" and "8x6x2" (whose
// height text is "6x2") are refused, as is either side below 1 or above 16384.
void parseSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos || !parseInt(std::string_view(text).substr(0, x), width) ||
        !parseInt(std::string_view(text).substr(x + 1), height) || width < 1 || height < 1 ||
        width > 16384 || height > 16384) {
        throw Error(formatMessage("Invalid picture size '%s'; expected WIDTHxHEIGHT", {text}));
    }
}

// The series as the program shows it: Update Graph's copy of the amplifier's records of a
// gain table, of every instrument or of one, or a graph table as it stands.
void readSeries(const std::string& file, const std::string* amplifierText,
                const std::optional<std::string>& instrument, PlotRequest& request) {
    TableFiles files;
    Table graph("cdsGainDataGraph", gainDataGraphFields());
    DataSource graphSource(graph);
    PointChart chart;
    // With an amplifier, the file is read as a gain table and the graph table starts empty;
    // updateAmplifierGraph then fills the graph and the chart through the binding before the
    // chart's points are copied.
    if (amplifierText) {
        Table gain("cdsGainData", gainDataFields());
        gain.assign(files.read(file, gain.declaredFields()));
        graph.assign(RecordStore(gainDataGraphFields()));
        ChartBinding binding(graphSource, chart);
        updateAmplifierGraph(
            gain, graph, binding, chart, *amplifierText,
            instrument ? std::optional<std::string_view>(*instrument) : std::nullopt);
        request.points = chart.points();
    } else {
        // Without one, the file itself is the graph table, and the chart's points are taken while
        // the binding to it exists.
        graph.assign(files.read(file, graph.declaredFields()));
        ChartBinding binding(graphSource, chart);
        request.points = chart.points();
    }
    // The title comes from the chart in both branches, whichever of them filled it.
    request.titleLines = chart.titleLines();
}

// --reference: the first point, the mean, or the gain valid at an ISO 8601 date-time.
PpmReference parseReference(const std::string& text) {
    // Keywords are matched exactly and before the date, so "first" and "mean" never reach the date
    // parser.
    if (text == "first") return {PpmReferenceKind::FirstPoint};
    if (text == "mean") return {PpmReferenceKind::Mean};
    if (const std::optional<IsoDateTimeText> date = parseIsoDateTime(text))
        return {PpmReferenceKind::Date, fromMilliseconds(date->milliseconds)};
    throw Error(
        formatMessage("Invalid --reference '%s'; expected first, mean or a date as 2021-05-01 or "
                      "2021-05-01T12:00",
                      {text}));
}

// The ppm view of a gain table's series: every chosen amplifier of every instrument or of one,
// each analysed over its whole history with the default settings.
void readPpmSeries(const std::string& file, const GainSeriesFilter& filter,
                   const PpmReference& reference, const std::vector<ServiceEvent>& events,
                   const ControlLimits& limits, PlotRequest& request) {
    Table gain("cdsGainData", gainDataFields());
    RecordStore contents = TableFiles().read(file, gain.declaredFields());
    // Both fields are checked before the contents are assigned, so a file without them is refused
    // with a hint instead of yielding an empty or wrong series.
    for (const char* field : {"MachineID", "Amplifier"}) {
        const FieldList& fields = contents.fields();
        if (std::none_of(fields.begin(), fields.end(),
                         [&](const FieldDef& f) { return f.name == field; })) {
            throw Error(formatMessage(
                "--ppm needs a gain table file; %s has no field '%s' (a graph table file?)",
                {file, field}));
        }
    }
    gain.assign(std::move(contents));
    std::vector<GainSeries> series = readGainSeries(gain, filter);
    attachEvents(series, events);
    // An empty result is an error, and the message names the instrument when one was chosen.
    if (series.empty()) {
        if (!filter.instrument)
            throw Error(
                formatMessage("%s holds no gain calibration of the chosen amplifiers", {file}));
        throw Error(formatMessage(
            "%s holds no gain calibration of the chosen amplifiers of instrument '%s'",
            {file, tableBytesToUtf8(*filter.instrument)}));
    }
    // Each series is analysed over its whole history with default drift settings. kPpmPattern
    // makes plotChart set the left axis's label pattern, which the gain view leaves at its
    // default.
    PpmView view =
        buildPpmView(analyseSeries(series, std::nullopt, DriftSettings{}), reference, limits);
    request.titleLines = std::move(view.titleLines);
    request.legend = std::move(view.legend);
    request.markers = std::move(view.markers);
    request.events = std::move(view.events);
    request.valuePattern = kPpmPattern;
    request.points = std::move(view.points);
}

int runPlot(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    PlotRequest request;
    request.width = kDefaultWidth;
    request.height = kDefaultHeight;
    std::string file;
    std::string amplifier;
    bool byAmplifier = false;
    bool ppm = false;
    std::optional<std::string> referenceText;
    std::optional<std::string> instrument;
    std::string eventsFile, settingsFile;
    // True when fewer than count values follow position i: with three arguments, missing(1, 1) is
    // false and missing(2, 1) is true. An option without its values then falls through to the
    // usage.
    auto missing = [&](size_t i, size_t count) { return i + count >= args.size(); };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--amplifier" && !missing(i, 1)) {
            byAmplifier = true;
            amplifier = args[++i];
        } else if (arg == "--instrument" && !missing(i, 1)) {
            instrument = instrumentArgumentBytes(args[++i]);
        } else if (arg == "--ppm") {
            ppm = true;
        } else if (arg == "--reference" && !missing(i, 1)) {
            referenceText = args[++i];
        } else if (arg == "--events" && !missing(i, 1)) {
            eventsFile = args[++i];
        } else if (arg == "--settings" && !missing(i, 1)) {
            settingsFile = args[++i];
        } else if (arg == "--size" && !missing(i, 1)) {
            parseSize(args[++i], request.width, request.height);
        } else if (arg == "--drag" && !missing(i, 5) &&
                   (args[i + 1] == "left" || args[i + 1] == "right")) {
            PlotGesture drag;
            drag.kind =
                args[i + 1] == "left" ? PlotGesture::Kind::DragLeft : PlotGesture::Kind::DragRight;
            drag.x1 = parseNumber(args[i + 2]);
            drag.y1 = parseNumber(args[i + 3]);
            drag.x2 = parseNumber(args[i + 4]);
            drag.y2 = parseNumber(args[i + 5]);
            request.gestures.push_back(drag);
            i += 5;
        } else if (arg == "--wheel" && !missing(i, 1)) {
            // A default PlotGesture is a Wheel, so only its steps are set.
            PlotGesture wheel;
            wheel.steps = parseNumber(args[++i]);
            request.gestures.push_back(wheel);
        } else if (arg == "--layout") {
            request.printLayout = true;
        } else if (arg == "--picture" && !missing(i, 1)) {
            request.picture = args[++i];
        } else if (arg == "--out" && !missing(i, 1)) {
            request.out = args[++i];
        } else if (file.empty() && !arg.starts_with("--")) {
            file = arg;
        } else {
            err << kUsage;
            return 2;
        }
    }
    // The gain view names one amplifier before an instrument; the ppm view takes every
    // amplifier unless told, and only it has a reference and control limits. Events need
    // to know the instrument and amplifier: a graph table does not say.
    if (file.empty() || (!ppm && instrument && !byAmplifier) ||
        (!ppm && (referenceText || !settingsFile.empty())) ||
        (!ppm && !byAmplifier && !eventsFile.empty())) {
        err << kUsage;
        return 2;
    }
    // The reference is parsed before the file is checked, so a malformed --reference fails without
    // touching the input.
    const PpmReference reference = referenceText ? parseReference(*referenceText) : PpmReference{};
    GainSeriesFilter filter;
    // The filter matters only to the ppm view, where --amplifier is a list; the gain view hands
    // the raw text to readSeries.
    if (ppm) {
        filter.instrument = instrument;
        if (byAmplifier) filter.amplifiers = parseAmplifierList(amplifier);
    }
    requireReadableFile(file);
    // Both output names are passed, including one left empty when that output was not asked for.
    for (const std::string& output : {request.picture, request.out})
        refuseOutputOverInput(output, {file});
    const std::vector<ServiceEvent> events =
        eventsFile.empty() ? std::vector<ServiceEvent>() : loadServiceEvents(eventsFile);
    if (ppm) {
        // Without --settings, the control limits come from Varnello.INI in the installed settings
        // folder.
        const std::filesystem::path settings =
            settingsFile.empty() ? MachinePaths::installed().settingsFolder() / "Varnello.INI"
                                 : std::filesystem::path(settingsFile);
        readPpmSeries(file, filter, reference, events, readControlLimits(PrivateProfile(settings)),
                      request);
    } else {
        readSeries(file, byAmplifier ? &amplifier : nullptr, instrument, request);
        // The events of the amplifier (or of every amplifier) of the chosen instrument, or of
        // any instrument when none is chosen.
        if (byAmplifier)
            request.events =
                chartEvents(eventsFor(events, instrument, parseAmplifierNumber(amplifier)));
    }
    // The request now holds the series and title, plus the legend, markers, events and pattern
    // where the view set them.
    renderPlot(request, out);
    return 0;
}

// Names the command, its synopsis and description, with runPlot as its handler.
const CommandRegistration kRegistration{
    {"plot",
     "FILE [--amplifier TEXT [--instrument ID]] [--size WxH] "
     "[--drag left|right X1 Y1 X2 Y2]... [--wheel N]... [--layout] [--picture OUT.ppm] "
     "[--out OUT.jpg|png|svg|pdf] | FILE --ppm [--reference first|mean|DATE] [--amplifier "
     "all|N[,N...]] "
     "[--instrument ID] [--settings FILE] [the options above]; --events FILE with --amplifier "
     "or --ppm",
     "lay out and draw the point chart of a graph table or of one amplifier of a gain table "
     "(of every instrument, or of one), or export it as a JPEG, PNG, SVG or PDF picture (the kind "
     "of OUT's extension); with --ppm, the "
     "deviations in ppm of the chosen amplifiers of a gain table (all by default) from the "
     "first point (the default), the mean or the gain at DATE (2021-05-01 or 2021-05-01T12:00), "
     "with their steps and outliers, points beyond the control limits of the settings file "
     "ringed in yellow and red, and the service events of --events",
     runPlot}};

}  // namespace

}  // namespace varnello::cli
