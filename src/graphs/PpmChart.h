#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/ControlLimits.h"
#include "analysis/DriftAnalysis.h"
#include "analysis/PpmReference.h"
#include "graphs/DrawingSurface.h"
#include "graphs/PointChart.h"

namespace varnello {

// The ppm view's left-axis labels: deviations need no five decimals, as many as the label step
// asks, up to three.
inline constexpr const char* kPpmPattern = "#,##0.###";

// The colour of the n-th series of the ppm view (a fixed palette of ten, then again).
Rgb ppmSeriesColour(std::size_t index);

// The legend title of a series: the amplifier number, after the instrument (UTF-8) when the
// view holds more than one instrument ("NEP 3").
std::string ppmSeriesTitle(const SeriesDrift& series, bool withInstrument);

// What the ppm view shows of analysed series (each over its whole history): every point of
// every series as its deviation in ppm from that series' reference, in the series' colour,
// outliers as crosses, each marked beyond the control limits where its verdict is so; one
// legend entry per series; a marker at each step; a line at each service event of the series
// (one for an event that several share); the title names the amplifiers and the reference.
// Built without a chart, so that a worker thread can make it while the window goes on.
struct PpmView {
    std::vector<ChartPoint> points;  // in the chart's order
    std::vector<LegendEntry> legend;
    std::vector<ChartMarker> markers;
    std::vector<ChartEvent> events;
    std::vector<std::string> titleLines;
};
PpmView buildPpmView(const std::vector<SeriesDrift>& series, const PpmReference& reference,
                     const ControlLimits& limits = {});

// Puts the view into the chart, with one repaint. The axis ranges, zoom state and size are
// left as they are.
void showPpmView(PointChart& chart, PpmView view);

// Both of the above.
void fillPpmChart(PointChart& chart, const std::vector<SeriesDrift>& series,
                  const PpmReference& reference, const ControlLimits& limits = {});

// The colour of the points beyond a verdict's limit (the rings of the ppm view); none within
// the limits or without a verdict.
std::optional<Rgb> verdictColour(Verdict verdict);

// The chart lines of service events, one per date-time and kind, in time order.
std::vector<ChartEvent> chartEvents(const std::vector<ServiceMark>& events);

}  // namespace varnello
