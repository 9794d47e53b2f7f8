#include "cli/PlotRender.h"

#include <charconv>
#include <fstream>
#include <ostream>

#include "common/Error.h"
#include "graphs/ChartDrawing.h"
#include "graphs/RasterSurface.h"

namespace varnello::cli {

namespace {

// Shortest text that reads back as the same double.
std::string numberText(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

void printAxis(const char* name, const AxisLayout& axis, std::ostream& out) {
    out << "axis " << name << ' ' << numberText(axis.minimum) << ' ' << numberText(axis.maximum)
        << ' ' << numberText(axis.step) << ' ' << axis.length << ' ' << axis.labelSize << '\n';
    for (const AxisLabel& label : axis.labels)
        out << "label " << numberText(label.value) << ' ' << label.text << '\n';
}

}  // namespace

void renderPlot(const PlotRequest& request, std::ostream& out) {
    RasterSurface surface(request.width, request.height);
    const LaidOutPlot plot = layOutPlot(request, surface);
    if (request.printLayout) {
        const PixelRect& r = plot.layout.plot;
        out << "plot " << r.left << ' ' << r.top << ' ' << r.right << ' ' << r.bottom << '\n';
        printAxis("bottom", plot.layout.bottom, out);
        printAxis("left", plot.layout.left, out);
    }
    if (!request.picture.empty()) {
        drawChart(surface, plot.layout, plot.title, plot.points);
        std::ofstream file(request.picture, std::ios::binary | std::ios::trunc);
        if (file) surface.writePpm(file);
        file.close();
        if (!file) throw Error(formatMessage("Cannot create file %s", {request.picture}));
    }
    if (!request.jpeg.empty()) writePlotJpeg(request);
}

}  // namespace varnello::cli
