#pragma once

#include <QByteArray>
#include <QPainter>
#include <optional>
#include <string>

#include "common/RegionalFormats.h"
#include "graphs/PointChart.h"

namespace varnello {

// The kinds of picture the chart leaves as.
enum class PictureKind { Jpeg, Png, Svg, Pdf };

// Replaces a file as a whole with bytes made in memory (replaceFileAtomically), so that only a
// file that cannot be written reports "Cannot create file".
void replaceFileWithBytes(const std::string& file, const QByteArray& bytes);

// The kind a file name's extension names (.jpg, .jpeg, .png, .svg, .pdf in any case); none for
// another extension or none.
std::optional<PictureKind> pictureKindOfName(const std::string& fileName);

// The file name with the kind's extension appended when its last part has no extension.
std::string withPictureExtension(const std::string& fileName, PictureKind kind);

// The chart laid out for width x height, as the window would lay it out, drawn as vector paths
// and real text on a painter whose device has 96 units to the inch (an SVG or PDF picture, a
// PDF page's area): the same layout and look as the pixels of drawChartPicture. Points whose
// circles fall in one cell of `coveringDpi` (600 for a picture) are drawn once.
void drawChartVectors(QPainter& painter, const PointChart& chart, int width, int height,
                      const RegionalFormats& formats, double coveringDpi = 600);

// Writes the chart as a picture of the kind, at width x height (0 or less: the chart's own):
// JPEG as exportChartJpeg with quality 80 writes it; PNG with the JPEG's pixels, without loss;
// SVG through Qt's SVG generator and PDF through Qt's PDF writer (one page of the chart's size,
// the fonts embedded), as drawChartVectors draws. A name without an extension gets the kind's.
// The file is replaced as a whole; when it cannot be created nothing is written and the error
// is "Cannot create file %s".
void exportChartPicture(const PointChart& chart, const std::string& fileName, PictureKind kind,
                        int width, int height, const RegionalFormats& formats);

}  // namespace varnello
