/*
 * Turns a PlotRequest into output. With --layout it builds the chart and lays it out at the
 * request's size with the build's text measure. It then prints the plot rectangle, both axes and
 * the legend as space-separated lines. After that it writes the PPM and the exported picture when
 * their names are set. Each output builds its own chart from the request, so the gestures are
 * applied again each time.
 */
#include "cli/PlotRender.h"

#include <charconv>
#include <ostream>

#include "common/RegionalFormats.h"
#include "graphs/ChartLayout.h"

namespace varnello::cli {

namespace {

// Shortest text that reads back as the same double.
std::string numberText(double value) {
    char buffer[32];
    // to_chars with no format gives the shortest text that reads back exactly, e.g. 0.1 as "0.1".
    // It writes no terminator, so the string ends at result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

void printAxis(const char* name, const AxisLayout& axis, std::ostream& out) {
    out << "axis " << name << ' ' << numberText(axis.minimum) << ' ' << numberText(axis.maximum)
        << ' ' << numberText(axis.step) << ' ' << axis.length << ' ' << axis.labelSize << '\n';
    for (const AxisLabel& label : axis.labels)
        out << "label " << numberText(label.value) << ' ' << label.text << '\n';
}

const char* symbolName(LegendSymbol symbol) {
    switch (symbol) {
        case LegendSymbol::Circle:
            return "circle";
        case LegendSymbol::Cross:
            return "cross";
        case LegendSymbol::DashedLine:
            return "line";
    }
    return "";
}

void printLegend(const PointChart& chart, const PixelRect& box, std::ostream& out) {
    out << "legend " << box.left << ' ' << box.top << ' ' << box.right << ' ' << box.bottom << '\n';
    for (const LegendRow& row : legendRows(chart)) {
        // Colour channels print as integers, giving lines such as "row circle 255,0,0 Title".
        out << "row " << symbolName(row.symbol) << ' ' << int{row.colour.red} << ','
            << int{row.colour.green} << ',' << int{row.colour.blue} << ' ' << row.title << '\n';
    }
}

}  // namespace

void renderPlot(const PlotRequest& request, std::ostream& out) {
    if (request.printLayout) {
        const std::unique_ptr<TextMeasure> measure = plotTextMeasure();
        const PointChart chart = plotChart(request, *measure);
        const ChartLayout layout =
            computeLayout(chart, request.width, request.height, RegionalFormats{}, *measure);
        const PixelRect& r = layout.plot;
        out << "plot " << r.left << ' ' << r.top << ' ' << r.right << ' ' << r.bottom << '\n';
        printAxis("bottom", layout.bottom, out);
        printAxis("left", layout.left, out);
        printLegend(chart, layout.legend, out);
    }
    if (!request.picture.empty()) writePlotPicture(request);
    if (!request.out.empty()) writePlotOut(request);
}

}  // namespace varnello::cli
