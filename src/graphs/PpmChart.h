#pragma once

#include <string>
#include <vector>

#include "analysis/DriftAnalysis.h"
#include "graphs/DrawingSurface.h"
#include "graphs/GainSeries.h"

namespace varnello {

class PointChart;

// The colour of the n-th series of the ppm view (a fixed palette of ten, then again).
Rgb ppmSeriesColour(std::size_t index);

// The legend title of a series: the amplifier number, after the instrument (UTF-8) when the
// view holds more than one instrument ("NEP 3").
std::string ppmSeriesTitle(const GainSeries& series, bool withInstrument);

// One series of the ppm view: its whole history analysed.
struct PpmSeries {
    GainSeries source;
    DriftAnalysis analysis;
};

// Analyses each series over its whole history.
std::vector<PpmSeries> analysePpmSeries(std::vector<GainSeries> series,
                                        const DriftSettings& settings);

// Fills the chart with the ppm view: every point of every series as its deviation in ppm from
// that series' reference, in the series' colour, outliers as crosses; one legend entry per
// series; a marker at each step; the title names the amplifiers and the reference. The axis
// ranges, zoom state and size are left as they are.
void fillPpmChart(PointChart& chart, const std::vector<PpmSeries>& series,
                  const PpmReference& reference);

}  // namespace varnello
