#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "graphs/ChartTypes.h"
#include "graphs/PointChart.h"
#include "report/DriftReportRequest.h"

namespace varnello::cli {

// A mouse gesture on the chart: a drag with one button, or wheel steps (positive towards the
// operator).
struct PlotGesture {
    enum class Kind { DragLeft, DragRight, Wheel } kind = Kind::Wheel;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int steps = 0;
};

struct PlotRequest {
    std::vector<std::string> titleLines;
    std::vector<LegendEntry> legend;  // empty: the one series "Data"
    std::vector<ChartMarker> markers;
    std::vector<ChartEvent> events;
    std::vector<ChartPoint> points;  // the plotted series, in table order
    std::string valuePattern;        // of the left axis's labels; empty: the gain chart's
    int width = 0;
    int height = 0;
    std::vector<PlotGesture> gestures;  // applied in order
    bool printLayout = false;
    std::string picture;  // a PPM file to write, or empty
    std::string out;      // a picture file to write by the picture export, or empty
};

// The chart filled with the request's series, after its gestures.
PointChart plotChart(const PlotRequest& request, const TextMeasure& measure);

// Fills a chart with the request's series, applies its gestures, lays it out at its size and
// prints the layout (the plot, both axes with their labels, the legend and its rows) and/or
// writes the pictures.
void renderPlot(const PlotRequest& request, std::ostream& out);

// What the plot measures its text with: the chart's fonts where the program is built with the
// windowing system's drawing, so the layout is the one the pictures show; elsewhere a fixed
// cell of 6 x 13 pixels a character.
std::unique_ptr<TextMeasure> plotTextMeasure();

// Writes the request's chart as a binary PPM picture, drawn as the window, Export Graph and
// Print Graph draw it, at the request's size. Fails where the program is built without it.
void writePlotPicture(const PlotRequest& request);

// Writes the request's chart to its picture file as Export Graph does, at the request's size:
// the kind its extension names (.png, .svg, .pdf), else a JPEG of quality 80 (".jpg" added to a
// name without an extension). Fails where the program is built without it.
void writePlotOut(const PlotRequest& request);

// Writes a drift report as a PDF file on the paper of the environment's region. Fails where the
// program is built without the chart drawing.
void writeReportFile(DriftReportRequest request, const std::string& file);

}  // namespace varnello::cli
