#include <QGuiApplication>

#include "cli/PlotRender.h"
#include "platform/ChartPicture.h"
#include "platform/ChartPictures.h"
#include "platform/DriftReport.h"
#include "platform/QtDrawingSurface.h"
#include "platform/ToolkitStartup.h"

namespace varnello::cli {

namespace {

// The windowing system's fonts need an application object; the command line may run without
// a display, so it always uses the offscreen platform. The object lives until the process
// ends.
void ensureGuiApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "varnello-cli";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    provideRuntimeFolder();
    new QGuiApplication(argc, argv);
}

}  // namespace

std::unique_ptr<TextMeasure> plotTextMeasure() {
    ensureGuiApplication();
    return std::make_unique<QtChartFonts>();
}

void writePlotPicture(const PlotRequest& request) {
    ensureGuiApplication();
    const PointChart chart = plotChart(request, QtChartFonts());
    writeChartPpm(chart, request.picture, request.width, request.height, RegionalFormats{});
}

void writePlotOut(const PlotRequest& request) {
    ensureGuiApplication();
    const PointChart chart = plotChart(request, QtChartFonts());
    exportChartPicture(chart, request.out,
                       pictureKindOfName(request.out).value_or(PictureKind::Jpeg), request.width,
                       request.height, RegionalFormats{});
}

void writeReportFile(DriftReportRequest request, const std::string& file) {
    ensureGuiApplication();
    request.letter = letterRegion(paperLocaleName());
    writeDriftReport(request, file);
}

}  // namespace varnello::cli
