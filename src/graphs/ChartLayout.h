#pragma once

#include <string>
#include <vector>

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
inline constexpr int kCrossReach = 3;       // an outlier's cross reaches 3 px each way
inline constexpr int kCrossLineWidth = 2;
inline constexpr int kStepSymbolLength = 15;  // the legend's short dashed line of a step
inline constexpr int kLimitRingRadius = 6;    // the ring around a point beyond a limit

// Service events' lines and labels; points beyond the warning and the action limit.
inline constexpr Rgb kEventColour{64, 64, 64};
inline constexpr Rgb kWarningColour{255, 200, 0};
inline constexpr Rgb kActionColour{220, 0, 0};

// The bottom axis's title.
inline constexpr const char* kBottomAxisTitle = "Date";

// The legend's rows below its series: for outlier points, and for the markers of steps.
inline constexpr const char* kOutlierTitle = "Outlier";
inline constexpr const char* kStepTitle = "Step";
inline constexpr const char* kBeyondWarningTitle = "Beyond warning";
inline constexpr const char* kBeyondActionTitle = "Beyond action";

enum class LegendSymbol { Circle, Cross, DashedLine };

// One row of the legend: a symbol and its title (UTF-8).
struct LegendRow {
    LegendSymbol symbol = LegendSymbol::Circle;
    Rgb colour;
    std::string title;
    bool operator==(const LegendRow&) const = default;
};

// The legend's rows top to bottom: a circle of each series' colour with its title, then
// "Outlier" with a black cross when a point is one, then "Step" with a black dashed line
// when the chart has markers, then "Beyond warning" and "Beyond action" with a circle of the
// limit's colour (the colour of the ring around such points) when a point is so.
std::vector<LegendRow> legendRows(const PointChart& chart);

// The width of the column of the legend's symbols: a point's circle, or the short dashed line
// when a row has one.
int legendSymbolWidth(const std::vector<LegendRow>& rows);

// Lays the chart out for a width and height: title, legend, plot rectangle, and the bottom and
// left axes with their ranges, steps and labels. Automatic ranges are fitted to the points that
// are not null (an axis with no such point gets 0..0 and no labels); fixed ranges stay as they
// are.
ChartLayout computeLayout(const PointChart& chart, int width, int height,
                          const RegionalFormats& formats, const TextMeasure& measure);

// Rounds to the nearest integer, halves to the even one.
double roundHalfEven(double value);

}  // namespace varnello
