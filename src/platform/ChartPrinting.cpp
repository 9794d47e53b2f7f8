/*
 * Prints a chart on one landscape page. printChart switches the printer to landscape and restores
 * the earlier orientation on both success and failure. printOnPage lays the chart out at its
 * on-screen size with screen fonts, then scales that drawing onto the page rectangle inside a
 * print job. The job is aborted on any exception.
 */
#include "platform/ChartPrinting.h"

#include <QPainter>

#include "graphs/ChartDrawing.h"
#include "graphs/ChartLayout.h"
#include "graphs/PrintPlacement.h"
#include "platform/PagePrinter.h"
#include "platform/QtDrawingSurface.h"

namespace varnello {

namespace {

void printOnPage(const PointChart& chart, const RegionalFormats& formats, PagePrinter& printer) {
    const int w = chart.width();
    const int h = chart.height();
    const PixelRect rect =
        placeChartOnPage(w, h, printer.pageWidth(), printer.pageHeight(),
                         static_cast<double>(printer.resolutionX()) / printer.resolutionY())
            .rect;
    // Measured with the screen's fonts, as the window lays the chart out.
    const ChartLayout layout = computeLayout(chart, w, h, formats, QtChartFonts());
    QPainter& painter = printer.beginJob(QString::fromLatin1(kChartPrintJobTitle));
    try {
        painter.save();
        painter.translate(rect.left, rect.top);
        // Scaling maps the w x h layout onto the rectangle: for example, an 800 x 600 chart placed
        // in a 3200 x 2400 rectangle is drawn four times larger, fonts included.
        painter.scale(static_cast<double>(rect.width()) / w,
                      static_cast<double>(rect.height()) / h);
        {
            QtDrawingSurface surface(painter);
            drawChart(surface, layout, chart);
        }
        painter.restore();
        printer.endJob();
    } catch (...) {
        // Any failure after the job has begun aborts the job before the exception is passed on, so
        // the job is not left open.
        printer.abortJob();
        throw;
    }
}

}  // namespace

void printChart(const PointChart& chart, const RegionalFormats& formats, PagePrinter& printer) {
    const PageOrientation remembered = printer.orientation();
    printer.setOrientation(PageOrientation::Landscape);
    try {
        printOnPage(chart, formats, printer);
    } catch (...) {
        try {
            printer.setOrientation(remembered);
        } catch (...) {
            // The failure of the job is the one to report.
        }
        throw;
    }
    printer.setOrientation(remembered);
}

}  // namespace varnello
