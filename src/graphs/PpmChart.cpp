/*
 * Turns drift analyses of several series into a ppm view for the point chart. buildPpmView gives
 * each series a legend entry with a palette colour and a title. It turns every analysis point into
 * a ChartPoint holding its ppm deviation from the reference gain, and it collects step markers and
 * service events. Finally it puts the points in chart order. showPpmView moves the view into a
 * PointChart under a single held repaint, and fillPpmChart chains the two.
 */
#include "graphs/PpmChart.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "common/DateTimeValue.h"
#include "common/Error.h"
#include "common/TableBytes.h"
#include "graphs/ChartLayout.h"
#include "graphs/PointChart.h"

namespace varnello {
namespace {

// Ten colours far apart from each other and from the chart's grey grid, blue first as the
// gain view's points.
constexpr std::array<Rgb, 10> kPalette = {{
    {0, 0, 255},
    {255, 127, 14},
    {44, 160, 44},
    {214, 39, 40},
    {148, 103, 189},
    {140, 86, 75},
    {227, 119, 194},
    {188, 189, 34},
    {23, 190, 207},
    {0, 0, 0},
}};

// A point's series is a 16-bit index into the legend.
constexpr std::size_t kMostSeries = std::numeric_limits<uint16_t>::max() + std::size_t{1};

// "2021-05-01", with "T12:00" when the date has a time of day (and its seconds and
// milliseconds when it has them).
std::string referenceDateText(double date) {
    // Each check strips a suffix whose length is the number removed. Midnight keeps the date only,
    // a whole minute drops the seconds and milliseconds (giving "2021-05-01T12:00"), and a whole
    // second drops only the milliseconds.
    const std::string text = formatIsoMilliseconds(toMilliseconds(date));  // ...THH:MM:SS.mmm
    if (text.ends_with("T00:00:00.000")) return text.substr(0, text.size() - 13);
    if (text.ends_with(":00.000")) return text.substr(0, text.size() - 7);
    if (text.ends_with(".000")) return text.substr(0, text.size() - 4);
    return text;
}

std::string referenceLine(const PpmReference& reference) {
    switch (reference.kind) {
        case PpmReferenceKind::FirstPoint:
            return "from the first point";
        case PpmReferenceKind::Mean:
            return "from the mean";
        case PpmReferenceKind::Date:
            return "from the gain at " + referenceDateText(reference.date);
    }
    // Reached only for a kind value outside the three cases, and gives an empty line.
    return {};
}

// "Amplifier = 1, 3 (ppm)": the distinct amplifier numbers, ascending.
std::string amplifierLine(const std::vector<SeriesDrift>& series) {
    // The set removes duplicates and sorts: amplifiers 3, 1, 3 give "Amplifier = 1, 3 (ppm)". With
    // no series, the line is "Amplifier = (ppm)".
    std::set<int32_t> amplifiers;
    for (const SeriesDrift& s : series)
        amplifiers.insert(s.amplifier);
    std::string line = "Amplifier =";
    const char* separator = " ";
    for (int32_t amplifier : amplifiers) {
        line += separator + std::to_string(amplifier);
        separator = ", ";
    }
    return line + " (ppm)";
}

// Reads front(), so the list must not be empty; buildPpmView checks this before calling.
bool severalInstruments(const std::vector<SeriesDrift>& series) {
    for (const SeriesDrift& s : series) {
        if (s.instrument != series.front().instrument) return true;
    }
    return false;
}

}  // namespace

Rgb ppmSeriesColour(std::size_t index) {
    // Colours repeat every ten series: index 12 gets the palette's third colour.
    return kPalette[index % kPalette.size()];
}

std::string ppmSeriesTitle(const SeriesDrift& series, bool withInstrument) {
    std::string number = std::to_string(series.amplifier);
    // The instrument is prefixed only when asked for and when it is not empty, and it is converted
    // from table bytes to UTF-8.
    if (!withInstrument || series.instrument.empty()) return number;
    return tableBytesToUtf8(series.instrument) + " " + number;
}

std::optional<Rgb> verdictColour(Verdict verdict) {
    if (verdict == Verdict::Warning) return kWarningColour;
    if (verdict == Verdict::Action) return kActionColour;
    return std::nullopt;
}

std::vector<ChartEvent> chartEvents(const std::vector<ServiceMark>& events) {
    // Sorting by time brings equal marks next to each other, so unique collapses the same mark
    // gathered from several series into one line. Equal marks that still have a different kind
    // between them at the same time stay separate.
    std::vector<ServiceMark> sorted = events;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ServiceMark& a, const ServiceMark& b) { return a.time < b.time; });
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<ChartEvent> lines;
    lines.reserve(sorted.size());
    for (const ServiceMark& mark : sorted)
        lines.push_back({mark.time, tableBytesToUtf8(mark.kind)});
    return lines;
}

namespace {

PointLimit pointLimit(Verdict verdict) {
    switch (verdict) {
        case Verdict::Warning:
            return PointLimit::BeyondWarning;
        case Verdict::Action:
            return PointLimit::BeyondAction;
        default:
            return PointLimit::Within;
    }
}

}  // namespace

PpmView buildPpmView(const std::vector<SeriesDrift>& series, const PpmReference& reference,
                     const ControlLimits& limits) {
    // Series indexes are cast to uint16_t, so more than 65536 series would wrap, and such a choice
    // is refused with an Error.
    if (series.size() > kMostSeries) {
        throw Error(formatMessage("The ppm view shows at most %s series; %s were chosen",
                                  {std::to_string(kMostSeries), std::to_string(series.size())}));
    }
    PpmView view;
    view.titleLines = {amplifierLine(series), referenceLine(reference)};
    const bool withInstrument = !series.empty() && severalInstruments(series);
    std::size_t count = 0;
    for (const SeriesDrift& s : series)
        count += s.analysis.points.size();
    view.points.reserve(count);
    std::vector<ServiceMark> events;
    for (std::size_t i = 0; i < series.size(); ++i) {
        const auto index = static_cast<uint16_t>(i);
        const DriftAnalysis& analysis = series[i].analysis;
        const std::vector<CalibrationVerdict> verdicts = verdictsOf(analysis, limits);
        events.insert(events.end(), analysis.events.begin(), analysis.events.end());
        const std::optional<double> gain = referenceGain(analysis.points, reference);
        // A reference of 0 or one that is not finite gives no deviation to show.
        const bool usable = gain && std::isfinite(*gain) && *gain != 0;
        for (std::size_t j = 0; j < analysis.points.size(); ++j) {
            const GainPoint& point = analysis.points[j];
            ChartPoint shown;
            shown.x = point.time;
            shown.isNull = !usable;
            shown.y = usable ? ppmDeviation(point.gain, *gain) : 0;
            shown.series = index;
            // The outlier list may be shorter than the points; any point past its end is not an
            // outlier.
            shown.outlier = j < analysis.outlier.size() && analysis.outlier[j];
            shown.limit = pointLimit(verdicts[j].verdict);
            view.points.push_back(shown);
        }
        for (const DriftStep& step : analysis.steps)
            view.markers.push_back({step.time, index});
        view.legend.push_back({ppmSeriesTitle(series[i], withInstrument), ppmSeriesColour(i)});
    }
    // Points are appended series by series. The stable order keeps equal X in series order, and
    // setPoints then finds them already ordered and does not sort again.
    PointChart::orderPoints(view.points);
    view.events = chartEvents(events);
    return view;
}

void showPpmView(PointChart& chart, PpmView view) {
    // Holding repaint makes the six setters below produce one repaint at resumeRepaint instead of
    // six.
    chart.holdRepaint();
    chart.setPoints(std::move(view.points));
    chart.setLegend(std::move(view.legend));
    chart.setMarkers(std::move(view.markers));
    chart.setEvents(std::move(view.events));
    chart.setTitleLines(std::move(view.titleLines));
    chart.setValuePattern(kPpmPattern);
    chart.resumeRepaint();
}

void fillPpmChart(PointChart& chart, const std::vector<SeriesDrift>& series,
                  const PpmReference& reference, const ControlLimits& limits) {
    showPpmView(chart, buildPpmView(series, reference, limits));
}

}  // namespace varnello
