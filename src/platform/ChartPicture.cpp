#include "platform/ChartPicture.h"

#include <QPainter>
#include <filesystem>
#include <string>

#include "common/AtomicFile.h"
#include "common/ByteSink.h"
#include "common/Error.h"
#include "graphs/ChartDrawing.h"
#include "graphs/ChartLayout.h"
#include "platform/JpegEncoder.h"
#include "platform/QtDrawingSurface.h"

namespace varnello {

QImage drawChartPicture(const PointChart& chart, int width, int height,
                        const RegionalFormats& formats) {
    // Drawn on 32-bit pixels, the window's own format, and packed: QPainter draws there about
    // three times as fast as on 24-bit pixels, and the picture has the window's pixels (on
    // 24-bit pixels antialiased text blends one level apart here and there). The frame fills
    // the whole picture with the chart's background, so it needs no fill of its own.
    QImage picture(width, height, QImage::Format_RGB32);
    {
        QPainter painter(&picture);
        QtDrawingSurface surface(painter);
        const ChartLayout layout = computeLayout(chart, width, height, formats, surface);
        drawChart(surface, layout, chart);
    }
    return picture.convertToFormat(QImage::Format_RGB888);
}

void writeChartPpm(const PointChart& chart, const std::string& fileName, int width, int height,
                   const RegionalFormats& formats) {
    const QImage picture = drawChartPicture(chart, width, height, formats);
    const std::string header =
        "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    const auto rowBytes = static_cast<size_t>(picture.width()) * 3;
    replaceFileAtomically(fileName, [&](ByteSink& sink) {
        sink.write(header);
        for (int y = 0; y < picture.height(); ++y)
            sink.write({reinterpret_cast<const char*>(picture.constScanLine(y)), rowBytes});
    });
}

std::string withJpegExtension(const std::string& fileName) {
    if (std::filesystem::path(fileName).has_extension()) return fileName;
    return fileName + ".jpg";
}

void exportChartJpeg(const PointChart& chart, const std::string& fileName, bool greyScale,
                     JpegPerformance /*performance*/, int quality, int width, int height,
                     const RegionalFormats& formats) {
    const std::string file = withJpegExtension(fileName);
    if (quality < 1 || quality > 100) {
        throw Error(formatMessage("JPEG quality %s is out of the range 1 to 100",
                                  {std::to_string(quality)}));
    }
    if (width <= 0) width = chart.width();
    if (height <= 0) height = chart.height();
    if (width <= 0 || height <= 0) throw Error("The chart has not been laid out yet");
    const QImage picture = drawChartPicture(chart, width, height, formats);
    // Encoded in memory first, so that only a file that cannot be written reports
    // "Cannot create file".
    StringSink encoded;
    encodeJpeg({picture.constBits(), picture.width(), picture.height(),
                static_cast<size_t>(picture.bytesPerLine())},
               quality, greyScale, encoded);
    replaceFileAtomically(file, [&](ByteSink& sink) { sink.write(encoded.text); });
}

}  // namespace varnello
