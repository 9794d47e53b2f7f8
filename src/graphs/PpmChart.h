#pragma once

#include <string>
#include <vector>

#include "analysis/DriftAnalysis.h"
#include "analysis/PpmReference.h"
#include "graphs/DrawingSurface.h"
#include "graphs/PointChart.h"

namespace varnello {

// The colour of the n-th series of the ppm view (a fixed palette of ten, then again).
Rgb ppmSeriesColour(std::size_t index);

// The legend title of a series: the amplifier number, after the instrument (UTF-8) when the
// view holds more than one instrument ("NEP 3").
std::string ppmSeriesTitle(const SeriesDrift& series, bool withInstrument);

// What the ppm view shows of analysed series (each over its whole history): every point of
// every series as its deviation in ppm from that series' reference, in the series' colour,
// outliers as crosses; one legend entry per series; a marker at each step; the title names
// the amplifiers and the reference. Built without a chart, so that a worker thread can make
// it while the window goes on.
struct PpmView {
    std::vector<ChartPoint> points;  // in the chart's order
    std::vector<LegendEntry> legend;
    std::vector<ChartMarker> markers;
    std::vector<std::string> titleLines;
};
PpmView buildPpmView(const std::vector<SeriesDrift>& series, const PpmReference& reference);

// Puts the view into the chart, with one repaint. The axis ranges, zoom state and size are
// left as they are.
void showPpmView(PointChart& chart, PpmView view);

// Both of the above.
void fillPpmChart(PointChart& chart, const std::vector<SeriesDrift>& series,
                  const PpmReference& reference);

}  // namespace varnello
