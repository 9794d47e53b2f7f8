#pragma once

#include <QImage>
#include <string>

#include "common/RegionalFormats.h"
#include "graphs/PointChart.h"

namespace varnello {

// How a JPEG file is meant to be decoded; it does not change the file written.
enum class JpegPerformance { BestQuality, BestSpeed };

// The chart laid out for width x height, as the window would lay it out at that size, with
// its title, points and current axis ranges, drawn into a 24-bit picture.
QImage drawChartPicture(const PointChart& chart, int width, int height,
                        const RegionalFormats& formats);

// Writes the chart drawn as drawChartPicture draws it as a binary PPM (P6) file of width x
// height pixels. The file is replaced as a whole; when it cannot be created nothing is
// written and the error is "Cannot create file %s".
void writeChartPpm(const PointChart& chart, const std::string& fileName, int width, int height,
                   const RegionalFormats& formats);

// The file name with ".jpg" appended when its last part has no extension.
std::string withJpegExtension(const std::string& fileName);

// Writes the chart as a baseline JFIF file (see encodeJpeg). A quality outside 1..100 is
// refused before anything is drawn; a width or height of 0 or less takes the chart's current
// one. The file is replaced as a whole; when it cannot be created nothing is written and the
// error is "Cannot create file %s". A hidden chart is drawn as well.
void exportChartJpeg(const PointChart& chart, const std::string& fileName, bool greyScale,
                     JpegPerformance performance, int quality, int width, int height,
                     const RegionalFormats& formats);

}  // namespace varnello
