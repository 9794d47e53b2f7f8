#pragma once

#include "common/RegionalFormats.h"
#include "graphs/ChartTypes.h"
#include "graphs/PointChart.h"

namespace varnello {

// Sizes in pixels the layout and the drawing share.
inline constexpr int kPointRadius = 3;     // a point's circle reaches 3 px each way
inline constexpr int kAutoRangeInset = 4;  // between the outermost point centres and the axis ends
inline constexpr int kAxisLineWidth = 2;   // drawn just outside the plot's bottom and left edges
inline constexpr int kTickLength = 4;
inline constexpr int kMinorTickLength = 2;
inline constexpr int kAxisLabelGap = 2;  // between a tick's end and its label
inline constexpr int kLegendPadding = 4;
inline constexpr int kLegendSymbolGap = 4;  // between the legend's circle and its text

// The bottom axis's title.
inline constexpr const char* kBottomAxisTitle = "Date";

// Lays the chart out for a width and height: title, legend, plot rectangle, and the bottom and
// left axes with their ranges, steps and labels. Automatic ranges are fitted to the points that
// are not null (an axis with no such point gets 0..0 and no labels); fixed ranges stay as they
// are.
ChartLayout computeLayout(const PointChart& chart, int width, int height,
                          const RegionalFormats& formats, const TextMeasure& measure);

// Rounds to the nearest integer, halves to the even one.
double roundHalfEven(double value);

}  // namespace varnello
