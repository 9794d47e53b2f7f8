#pragma once

#include "common/RegionalFormats.h"
#include "graphs/PointChart.h"

namespace varnello {

class PagePrinter;

// The print job's title: the chart element's name.
inline constexpr const char* kChartPrintJobTitle = "DBChart1";

// Prints the chart on one landscape page: the chart is laid out at its on-screen size and
// that layout is scaled onto the page's print rectangle (placeChartOnPage), text, lines and
// points with it. The printer's orientation is put back afterwards, whatever happens; a
// failure while the job is open aborts the job and is passed on.
void printChart(const PointChart& chart, const RegionalFormats& formats, PagePrinter& printer);

}  // namespace varnello
