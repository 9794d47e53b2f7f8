#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/RegionalFormats.h"

namespace varnello {

// A rectangle in pixels: left and top inclusive, right and bottom exclusive.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const PixelRect&) const = default;
};

// The fonts the chart writes with; the drawing surface picks a face and size for each.
enum class ChartFont { Title, AxisLabel, AxisTitle, Legend };

// Measures text as the surface will draw it (the platform measures with its fonts).
class TextMeasure {
  public:
    virtual ~TextMeasure() = default;
    virtual int textWidth(ChartFont font, const std::string& text) const = 0;  // UTF-8
    virtual int lineHeight(ChartFont font) const = 0;
};

// A range of an axis: automatic (fitted to the points) or fixed by a zoom or pan.
struct AxisRange {
    double minimum = 0;
    double maximum = 0;
    bool automatic = true;
    bool operator==(const AxisRange&) const = default;
};

enum class AxisId { Bottom, Left, Top, Right };

// Maps axis values to pixels and back along one axis: value `minimum` at pixel `start`, value
// `maximum` at pixel `end` (for a vertical axis start is the bottom pixel, end the top one).
struct AxisMapping {
    double minimum = 0;
    double maximum = 0;
    double start = 0;
    double end = 0;
    double toPixel(double value) const;
    double toValue(double pixel) const;
};

struct AxisLabel {
    double value = 0;
    std::string text;  // UTF-8
    int position = 0;  // pixel along the axis (x for the bottom axis, y for the left axis)
};

// One axis as laid out: its range, step, label count limit and labels.
struct AxisLayout {
    double minimum = 0;
    double maximum = 0;
    double step = 0;
    int length = 0;                 // L: the axis length in pixels
    int labelSize = 0;              // W: the label size of the label count limit
    int labelLimit = 0;             // M
    std::vector<AxisLabel> labels;  // in the order the label rule places them
    AxisMapping mapping;
    PixelRect band;  // the strip of the axis's ticks and labels beside the plot
};

// The chart laid out for a width and height: rectangles, axes and the mapping of points.
struct ChartLayout {
    int width = 0;
    int height = 0;
    PixelRect title;
    PixelRect legend;
    PixelRect plot;  // the plotting area, bounded by the axes
    AxisLayout bottom;
    AxisLayout left;
    PixelRect bottomTitle;  // the bottom axis's title, "Date"
};

}  // namespace varnello
