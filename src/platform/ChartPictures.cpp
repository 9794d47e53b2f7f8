/*
 * Writes a chart as a PNG, SVG or PDF file, or hands JPEG to exportChartJpeg. exportChartPicture
 * settles the file name and size first. Then one of pngBytes, svgBytes or pdfBytes builds the
 * whole file in memory, and replaceFileWithBytes puts it in place, so nothing is written until
 * encoding has succeeded. PNG uses the pixels of drawChartPicture, while SVG and PDF go through
 * vectorBytes and drawChartVectors on a device of 96 units to the inch.
 */
#include "platform/ChartPictures.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPageSize>
#include <QPaintEngine>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/AtomicFile.h"
#include "common/ByteSink.h"
#include "common/Error.h"
#include "graphs/ChartDrawing.h"
#include "graphs/ChartLayout.h"
#include "platform/ChartPicture.h"
#include "platform/QtDrawingSurface.h"

namespace varnello {

namespace {

// Device units per inch for SVG and PDF, so one chart pixel is one unit. The PDF page size turns
// these units into 72 points per inch.
constexpr int kChartUnitsPerInch = 96;

// Of the four kinds, only Jpeg reaches the default branch.
const char* extensionOf(PictureKind kind) {
    switch (kind) {
        case PictureKind::Png:
            return ".png";
        case PictureKind::Svg:
            return ".svg";
        case PictureKind::Pdf:
            return ".pdf";
        default:
            return ".jpg";
    }
}

// Uses the same 24-bit picture the JPEG export draws, encoded without loss by Qt's PNG writer into
// a memory buffer. An encoding failure throws with Qt's reason.
QByteArray pngBytes(const PointChart& chart, int width, int height,
                    const RegionalFormats& formats) {
    const QImage picture = drawChartPicture(chart, width, height, formats);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(picture))
        throw Error("Cannot encode the PNG picture: " + writer.errorString().toStdString());
    return bytes;
}

// The first title line names the SVG and PDF documents; an untitled chart is called "Chart".
QString titleOf(const PointChart& chart) {
    return QString::fromUtf8(chart.titleLines().empty() ? "Chart" : chart.titleLines()[0]);
}

// The chart drawn on a device that writes into `buffer`, which is then returned.
QByteArray vectorBytes(QBuffer& buffer, QPaintDevice& device, const char* kind,
                       const PointChart& chart, int width, int height,
                       const RegionalFormats& formats) {
    // The painter is ended before the buffer is read, because the device completes its output only
    // when painting ends.
    QPainter painter;
    if (!painter.begin(&device)) throw Error(std::string("Cannot draw the ") + kind + " picture");
    drawChartVectors(painter, chart, width, height, formats);
    painter.end();
    return buffer.data();
}

QByteArray svgBytes(const PointChart& chart, int width, int height,
                    const RegionalFormats& formats) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(width, height));
    // The view box matches the size, so one chart unit is one SVG user unit.
    generator.setViewBox(QRect(0, 0, width, height));
    generator.setResolution(kChartUnitsPerInch);
    generator.setTitle(titleOf(chart));
    return vectorBytes(buffer, generator, "SVG", chart, width, height, formats);
}

QByteArray pdfBytes(const PointChart& chart, int width, int height,
                    const RegionalFormats& formats) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setCreator(QStringLiteral("Varnello"));
    writer.setTitle(titleOf(chart));
    writer.setResolution(kChartUnitsPerInch);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // The page is exactly the chart with no margins: for example, 960 x 720 units at 96 per inch
    // become 720 x 540 points, which is 10 x 7.5 inches.
    writer.setPageSize(
        QPageSize(QSizeF(width * 72.0 / kChartUnitsPerInch, height * 72.0 / kChartUnitsPerInch),
                  QPageSize::Point, QString(), QPageSize::ExactMatch));
    return vectorBytes(buffer, writer, "PDF", chart, width, height, formats);
}

}  // namespace

void replaceFileWithBytes(const std::string& file, const QByteArray& bytes) {
    replaceFileAtomically(file, [&](ByteSink& sink) {
        sink.write({bytes.constData(), static_cast<size_t>(bytes.size())});
    });
}

std::optional<PictureKind> pictureKindOfName(const std::string& fileName) {
    // Only the last extension counts, and it is lowercased first, so "Chart.JPEG" is Jpeg and
    // "a.png.bak" names no known kind.
    std::string extension = std::filesystem::path(fileName).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".jpg" || extension == ".jpeg") return PictureKind::Jpeg;
    if (extension == ".png") return PictureKind::Png;
    if (extension == ".svg") return PictureKind::Svg;
    if (extension == ".pdf") return PictureKind::Pdf;
    return std::nullopt;
}

std::string withPictureExtension(const std::string& fileName, PictureKind kind) {
    // A name whose last part already has an extension, even one of another kind, is left
    // unchanged: "out" becomes "out.png" for Png, but "out.txt" stays as it is.
    if (std::filesystem::path(fileName).has_extension()) return fileName;
    return fileName + extensionOf(kind);
}

void drawChartVectors(QPainter& painter, const PointChart& chart, int width, int height,
                      const RegionalFormats& formats, double coveringDpi) {
    // Any paint engine other than Qt's PDF engine gets SVG rendering.
    const bool svg = painter.paintEngine()->type() != QPaintEngine::Pdf;
    QtDrawingSurface surface(painter, 1.0, svg ? SurfaceRendering::Svg : SurfaceRendering::Pdf,
                             coveringDpi);
    const ChartLayout layout = computeLayout(chart, width, height, formats, surface);
    drawChart(surface, layout, chart);
}

void exportChartPicture(const PointChart& chart, const std::string& fileName, PictureKind kind,
                        int width, int height, const RegionalFormats& formats) {
    // JPEG goes through exportChartJpeg, which does its own extension, size and quality checks.
    if (kind == PictureKind::Jpeg) {
        exportChartJpeg(chart, fileName, false, JpegPerformance::BestQuality, 80, width, height,
                        formats);
        return;
    }
    const std::string file = withPictureExtension(fileName, kind);
    // The extension is settled before the size check, and the size before any drawing, so a chart
    // that was never laid out fails without touching the file.
    if (width <= 0) width = chart.width();
    if (height <= 0) height = chart.height();
    if (width <= 0 || height <= 0) throw Error("The chart has not been laid out yet");
    switch (kind) {
        case PictureKind::Png:
            replaceFileWithBytes(file, pngBytes(chart, width, height, formats));
            break;
        case PictureKind::Svg:
            replaceFileWithBytes(file, svgBytes(chart, width, height, formats));
            break;
        default:
            replaceFileWithBytes(file, pdfBytes(chart, width, height, formats));
            break;
    }
}

}  // namespace varnello
