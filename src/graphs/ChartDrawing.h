#pragma once

#include <string>
#include <vector>

#include "graphs/ChartLayout.h"
#include "graphs/ChartTypes.h"
#include "graphs/DrawingSurface.h"
#include "graphs/PointChart.h"

namespace varnello {

// The chart's fixed colours and sizes.
inline constexpr Rgb kChartBlue{0, 0, 255};
inline constexpr Rgb kChartBlack{0, 0, 0};
inline constexpr Rgb kChartGrey{128, 128, 128};
inline constexpr int kMinorTicksBetweenLabels = 3;

// Everything of a laid-out chart but its markers and points: background, title lines, legend
// (the given rows, or the one series "Data"), grid, axes, ticks, labels and the bottom-axis
// title.
void drawChartFrame(DrawingSurface& surface, const ChartLayout& layout,
                    const std::vector<std::string>& titleLines,
                    const std::vector<LegendRow>& legend = {});

// One point of the series at its axis values; a point outside the axis ranges (a zoom) is
// not drawn.
void drawChartPoint(DrawingSurface& surface, const ChartLayout& layout, double x, double y);

// The whole chart of one series "Data": the frame, then the points in series order (later
// ones over earlier ones), null points skipped.
void drawChart(DrawingSurface& surface, const ChartLayout& layout,
               const std::vector<std::string>& titleLines, const std::vector<ChartPoint>& points);

// The whole chart as its model holds it: the frame with the chart's legend rows, then each
// marker whose X lies on the bottom axis as a dashed vertical line across the plot, each event
// there as a dotted line with its label at the top (labels that would overlap go a line lower),
// then the points in order, each in its series' colour, inside a ring of its limit's colour
// when it is beyond one: a circle, or a cross when it is an outlier.
void drawChart(DrawingSurface& surface, const ChartLayout& layout, const PointChart& chart);

}  // namespace varnello
