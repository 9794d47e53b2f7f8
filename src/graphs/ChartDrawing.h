#pragma once

#include <string>
#include <vector>

#include "graphs/ChartLayout.h"
#include "graphs/ChartTypes.h"
#include "graphs/DrawingSurface.h"

namespace varnello {

// The chart's fixed colours and sizes.
inline constexpr Rgb kChartBlue{0, 0, 255};
inline constexpr Rgb kChartBlack{0, 0, 0};
inline constexpr Rgb kChartGrey{128, 128, 128};
inline constexpr int kMinorTicksBetweenLabels = 3;

// Everything of a laid-out chart but its points: background, title lines, legend, grid, axes,
// ticks, labels and the bottom-axis title.
void drawChartFrame(DrawingSurface& surface, const ChartLayout& layout,
                    const std::vector<std::string>& titleLines);

// One point of the series at its axis values; a point outside the axis ranges (a zoom) is
// not drawn.
void drawChartPoint(DrawingSurface& surface, const ChartLayout& layout, double x, double y);

// Whether a point is a null point, whichever name its null mark has.
template <typename Point>
bool isNullPoint(const Point& point) {
    if constexpr (requires { point.isNull; }) {
        return point.isNull;
    } else {
        return point.null;
    }
}

// The whole chart: the frame, then the points in series order (later ones over earlier ones),
// null points skipped. A point is anything with members x, y and a null mark.
template <typename Points>
void drawChart(DrawingSurface& surface, const ChartLayout& layout,
               const std::vector<std::string>& titleLines, const Points& points) {
    drawChartFrame(surface, layout, titleLines);
    for (const auto& point : points) {
        if (!isNullPoint(point)) drawChartPoint(surface, layout, point.x, point.y);
    }
}

}  // namespace varnello
