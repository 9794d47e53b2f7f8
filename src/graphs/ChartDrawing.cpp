/*
 * Paints charts onto a DrawingSurface using a precomputed ChartLayout. drawChartFrame fills the
 * background and draws both axes with grid lines, ticks and labels, then the title lines and the
 * legend. The drawChart overloads then add the points on top. One overload takes a plain list of
 * points and draws blue circles. The other takes a PointChart and draws series-coloured markers,
 * event lines and points with limit rings or outlier crosses. Points are turned into pixels
 * through the layout's axis mappings and dropped when they fall off either axis. For a PointChart,
 * circles that a later circle in the same grid cell would cover are found first and not drawn.
 */
#include "graphs/ChartDrawing.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>

namespace varnello {

namespace {

// The legend used when a caller passes an empty one.
const std::vector<LegendRow> kDataLegend = {{LegendSymbol::Circle, kChartBlue, "Data"}};
const std::string kDateTitle = "Date";

// Copied and sorted so that minorPositions can pair each label with its neighbour even when the
// labels are not in order.
std::vector<int> sortedPositions(const AxisLayout& axis) {
    std::vector<int> positions;
    positions.reserve(axis.labels.size());
    for (const AxisLabel& label : axis.labels)
        positions.push_back(label.position);
    std::sort(positions.begin(), positions.end());
    return positions;
}

// Minor tick positions: evenly between each pair of neighbouring labels.
std::vector<int> minorPositions(const std::vector<int>& major) {
    // With labels at 10 and 30 and three minor ticks between labels, the span is 20 and the ticks
    // fall at 15, 20 and 25. Fewer than two labels give no minor ticks.
    std::vector<int> minor;
    for (size_t i = 1; i < major.size(); ++i) {
        const double from = major[i - 1];
        const double span = major[i] - from;
        for (int k = 1; k <= kMinorTicksBetweenLabels; ++k)
            minor.push_back(
                static_cast<int>(std::lround(from + span * k / (kMinorTicksBetweenLabels + 1))));
    }
    return minor;
}

void drawTitle(DrawingSurface& surface, const ChartLayout& layout,
               const std::vector<std::string>& lines) {
    const int lineHeight = surface.lineHeight(ChartFont::Title);
    int y = layout.title.top;
    for (const std::string& line : lines) {
        const int width = surface.textWidth(ChartFont::Title, line);
        // Centres each line across the title box. Integer division rounds an odd leftover pixel to
        // the left. Lines are stacked one line height apart.
        const int x = layout.title.left + (layout.title.width() - width) / 2;
        surface.drawText(x, y, ChartFont::Title, kChartBlue, line);
        y += lineHeight;
    }
}

void drawFrame(DrawingSurface& surface, const PixelRect& r, Rgb colour) {
    // right and bottom are exclusive edges, so the frame's last column and row are one pixel
    // inside them.
    const int right = r.right - 1;
    const int bottom = r.bottom - 1;
    surface.drawLine(r.left, r.top, right, r.top, colour, 1, LineStyle::Solid);
    surface.drawLine(right, r.top, right, bottom, colour, 1, LineStyle::Solid);
    surface.drawLine(right, bottom, r.left, bottom, colour, 1, LineStyle::Solid);
    surface.drawLine(r.left, bottom, r.left, r.top, colour, 1, LineStyle::Solid);
}

void drawLegendSymbol(DrawingSurface& surface, const LegendRow& row, int symbolWidth, int left,
                      double centreY);
void drawCross(DrawingSurface& surface, double x, double y, Rgb colour);

// The rows share the box's height between its paddings; the symbols stand in a column at
// the left, centred, the titles after them.
void drawLegend(DrawingSurface& surface, const PixelRect& legend,
                const std::vector<LegendRow>& rows) {
    // Nothing is drawn for a box with no area or when there are no rows.
    if (legend.width() <= 0 || legend.height() <= 0 || rows.empty()) return;
    drawFrame(surface, legend, kChartBlack);
    const int lineHeight = surface.lineHeight(ChartFont::Legend);
    // Row height is kept fractional. For example, a box 50 pixels high with padding 5 and two rows
    // gives 20 per row, with centres at top + 15 and top + 35.
    const double rowHeight =
        (legend.height() - 2 * kLegendPadding) / static_cast<double>(rows.size());
    const int symbolWidth = legendSymbolWidth(rows);
    const int symbolLeft = legend.left + kLegendPadding;
    // symbolWidth - 1 is the last column of the symbol. The titles start kLegendSymbolGap pixels
    // after that column.
    const int textX = symbolLeft + symbolWidth - 1 + kLegendSymbolGap;
    for (size_t i = 0; i < rows.size(); ++i) {
        const double centreY = legend.top + kLegendPadding + rowHeight * (i + 0.5);
        drawLegendSymbol(surface, rows[i], symbolWidth, symbolLeft, centreY);
        // The text's top is placed half a line height above the row's centre, so the text sits
        // centred on the row.
        surface.drawText(textX, static_cast<int>(std::lround(centreY - lineHeight / 2.0)),
                         ChartFont::Legend, kChartBlack, rows[i].title);
    }
}

void drawLegendSymbol(DrawingSurface& surface, const LegendRow& row, int symbolWidth, int left,
                      double centreY) {
    // The middle of a span of symbolWidth pixels that includes both ends. A width of 9 gives left
    // + 4.
    const double centreX = left + (symbolWidth - 1) / 2.0;
    switch (row.symbol) {
        case LegendSymbol::Circle:
            surface.drawCircle(centreX, centreY, kPointRadius, row.colour, kChartBlack, 1);
            break;
        case LegendSymbol::Cross:
            drawCross(surface, centreX, centreY, row.colour);
            break;
        case LegendSymbol::DashedLine: {
            const int y = static_cast<int>(std::lround(centreY));
            // The dashed sample covers the whole symbol column, from both end pixels inclusive.
            surface.drawLine(left, y, left + symbolWidth - 1, y, row.colour, 1, LineStyle::Dashed);
            break;
        }
    }
}

// Two diagonals through the point's pixel, reaching kCrossReach pixels each way.
void drawCross(DrawingSurface& surface, double x, double y, Rgb colour) {
    // Both diagonals are drawn from the same rounded pixel, so they cross exactly at the point.
    const int cx = static_cast<int>(std::lround(x));
    const int cy = static_cast<int>(std::lround(y));
    surface.drawLine(cx - kCrossReach, cy - kCrossReach, cx + kCrossReach, cy + kCrossReach, colour,
                     kCrossLineWidth, LineStyle::Solid);
    surface.drawLine(cx - kCrossReach, cy + kCrossReach, cx + kCrossReach, cy - kCrossReach, colour,
                     kCrossLineWidth, LineStyle::Solid);
}

void drawBottomAxis(DrawingSurface& surface, const ChartLayout& layout) {
    const PixelRect& plot = layout.plot;
    const std::vector<int> major = sortedPositions(layout.bottom);
    // Grid lines are drawn before the axis line and ticks, so the ticks are painted over them.
    for (int x : major)
        surface.drawLine(x, plot.top, x, plot.bottom - 1, kChartGrey, 1, LineStyle::Dotted);
    // The axis line lies just below the plot; ticks hang below the line. Lines include both
    // end pixels and grow right and down from their position when wider than 1.
    surface.drawLine(plot.left - kAxisLineWidth, plot.bottom, plot.right - 1, plot.bottom,
                     kChartBlack, kAxisLineWidth, LineStyle::Solid);
    // The ticks start below the axis line's full width, because a wide line grows downward from
    // plot.bottom.
    const int tickTop = plot.bottom + kAxisLineWidth;
    for (int x : major)
        surface.drawLine(x, tickTop, x, tickTop + kTickLength - 1, kChartGrey, 1, LineStyle::Solid);
    for (int x : minorPositions(major))
        surface.drawLine(x, tickTop, x, tickTop + kMinorTickLength - 1, kChartGrey, 1,
                         LineStyle::Solid);
    // Each label is centred on its position, under the major ticks plus a gap.
    const int labelTop = tickTop + kTickLength + kAxisLabelGap;
    for (const AxisLabel& label : layout.bottom.labels) {
        const int width = surface.textWidth(ChartFont::AxisLabel, label.text);
        surface.drawText(label.position - width / 2, labelTop, ChartFont::AxisLabel, kChartBlack,
                         label.text);
    }
    const PixelRect& title = layout.bottomTitle;
    const int titleWidth = surface.textWidth(ChartFont::AxisTitle, kDateTitle);
    // Centres the fixed "Date" title in the bottom title box.
    surface.drawText(title.left + (title.width() - titleWidth) / 2, title.top, ChartFont::AxisTitle,
                     kChartBlack, kDateTitle);
}

void drawLeftAxis(DrawingSurface& surface, const ChartLayout& layout) {
    const PixelRect& plot = layout.plot;
    const std::vector<int> major = sortedPositions(layout.left);
    for (int y : major)
        surface.drawLine(plot.left, y, plot.right - 1, y, kChartGrey, 1, LineStyle::Dotted);
    // The axis line lies just left of the plot; ticks stick out to its left.
    const int lineX = plot.left - kAxisLineWidth;
    // The line grows to the right from lineX, so it covers the kAxisLineWidth columns just left of
    // plot.left. The bottom axis line starts at the same column, so the two lines meet at the
    // corner.
    surface.drawLine(lineX, plot.top, lineX, plot.bottom - 1, kChartBlack, kAxisLineWidth,
                     LineStyle::Solid);
    // The last column to the left of the axis line. Ticks end here and reach leftward.
    const int tickRight = lineX - 1;
    for (int y : major)
        surface.drawLine(tickRight - kTickLength + 1, y, tickRight, y, kChartGrey, 1,
                         LineStyle::Solid);
    for (int y : minorPositions(major))
        surface.drawLine(tickRight - kMinorTickLength + 1, y, tickRight, y, kChartGrey, 1,
                         LineStyle::Solid);
    // The labels' right edge sits kAxisLabelGap pixels to the left of the first pixel of the major
    // ticks. Each label is right-aligned to this edge and centred vertically on its position.
    const int labelRight = tickRight - kTickLength - kAxisLabelGap + 1;
    const int lineHeight = surface.lineHeight(ChartFont::AxisLabel);
    for (const AxisLabel& label : layout.left.labels) {
        const int width = surface.textWidth(ChartFont::AxisLabel, label.text);
        surface.drawText(labelRight - width, label.position - lineHeight / 2, ChartFont::AxisLabel,
                         kChartBlack, label.text);
    }
}

// Whether a pixel lies on the axis between its two ends, allowing for rounding.
bool withinAxis(const AxisMapping& mapping, double pixel) {
    // Allows half a pixel on each side, and works whichever way the axis runs. For example, start
    // 400 and end 20 accepts pixels from 19.5 to 400.5.
    const double low = std::min(mapping.start, mapping.end) - 0.5;
    const double high = std::max(mapping.start, mapping.end) + 0.5;
    return pixel >= low && pixel <= high;
}

// The colour of a legend entry; blue for a series the legend does not hold.
Rgb seriesColour(const std::vector<LegendEntry>& legend, uint16_t series) {
    // A series index beyond the end of the legend falls back to blue.
    return series < legend.size() ? legend[series].colour : kChartBlue;
}

// The point's pixel, or nothing when it lies off the axes (a zoom) or cannot be placed.
std::optional<std::pair<double, double>> pointPixel(const ChartLayout& layout, double x, double y) {
    const double px = layout.bottom.mapping.toPixel(x);
    const double py = layout.left.mapping.toPixel(y);
    // A non-finite pixel cannot be placed, so the point is dropped before the range check.
    if (!std::isfinite(px) || !std::isfinite(py)) return std::nullopt;
    if (!withinAxis(layout.bottom.mapping, px) || !withinAxis(layout.left.mapping, py))
        return std::nullopt;
    return std::pair{px, py};
}

void drawMarker(DrawingSurface& surface, const ChartLayout& layout, double x, Rgb colour) {
    const double px = layout.bottom.mapping.toPixel(x);
    if (!std::isfinite(px) || !withinAxis(layout.bottom.mapping, px)) return;
    // Rounded to a whole column, and drawn over the full plot height.
    const int column = static_cast<int>(std::lround(px));
    surface.drawLine(column, layout.plot.top, column, layout.plot.bottom - 1, colour, 1,
                     LineStyle::Dashed);
}

// The events' dotted lines and their labels, right of the line or, where that would leave
// the plot, left of it; a label that would touch an earlier one on its line goes down a line,
// up to kEventLabelRows lines.
void drawEvents(DrawingSurface& surface, const ChartLayout& layout,
                const std::vector<ChartEvent>& events) {
    constexpr int kEventLabelRows = 4;
    constexpr int kLabelGap = 3;
    std::array<int, kEventLabelRows> rowEnds;
    // Each entry holds the right end of the last label placed in that row. INT_MIN lets the first
    // label in any row fit.
    rowEnds.fill(INT_MIN);
    const int lineHeight = surface.lineHeight(ChartFont::AxisLabel);
    for (const ChartEvent& event : events) {
        const double px = layout.bottom.mapping.toPixel(event.x);
        if (!std::isfinite(px) || !withinAxis(layout.bottom.mapping, px)) continue;
        const int column = static_cast<int>(std::lround(px));
        surface.drawLine(column, layout.plot.top, column, layout.plot.bottom - 1, kEventColour, 1,
                         LineStyle::Dotted);
        if (event.label.empty()) continue;
        const int width = surface.textWidth(ChartFont::AxisLabel, event.label);
        int left = column + kLabelGap;
        // When the label would pass the plot's right edge, it moves to the left of the line, but
        // never starts left of the plot.
        if (left + width > layout.plot.right)
            left = std::max(layout.plot.left, column - kLabelGap - width);
        int row = 0;
        // Takes the first row whose last label ends at least kLabelGap before this label starts.
        // When no row has room, the last row is used anyway.
        while (row + 1 < kEventLabelRows &&
               rowEnds[static_cast<std::size_t>(row)] + kLabelGap > left)
            ++row;
        rowEnds[static_cast<std::size_t>(row)] = left + width;
        // Rows start 2 pixels below the plot's top and are one line height apart.
        surface.drawText(left, layout.plot.top + 2 + row * lineHeight, ChartFont::AxisLabel,
                         kEventColour, event.label);
    }
}

// The colour of the ring around a point beyond a limit; none within.
std::optional<Rgb> limitColour(PointLimit limit) {
    // A point within its limits gets no ring.
    switch (limit) {
        case PointLimit::BeyondWarning:
            return kWarningColour;
        case PointLimit::BeyondAction:
            return kActionColour;
        default:
            return std::nullopt;
    }
}

}  // namespace

void drawChartFrame(DrawingSurface& surface, const ChartLayout& layout,
                    const std::vector<std::string>& titleLines,
                    const std::vector<LegendRow>& legend) {
    // Paints the whole layout area first, so anything drawn before this call is covered.
    surface.fillRect({0, 0, layout.width, layout.height}, surface.buttonFace());
    drawBottomAxis(surface, layout);
    drawLeftAxis(surface, layout);
    drawTitle(surface, layout, titleLines);
    // An empty legend is replaced by the single "Data" row.
    drawLegend(surface, layout.legend, legend.empty() ? kDataLegend : legend);
}

void drawChartPoint(DrawingSurface& surface, const ChartLayout& layout, double x, double y) {
    // The circle is drawn only when pointPixel places the point on both axes.
    if (const auto pixel = pointPixel(layout, x, y))
        surface.drawCircle(pixel->first, pixel->second, kPointRadius, kChartBlue, kChartBlack, 1);
}

void drawChart(DrawingSurface& surface, const ChartLayout& layout,
               const std::vector<std::string>& titleLines, const std::vector<ChartPoint>& points) {
    // No legend is passed here, so the frame shows the default "Data" row.
    drawChartFrame(surface, layout, titleLines);
    for (const ChartPoint& point : points) {
        if (!point.isNull) drawChartPoint(surface, layout, point.x, point.y);
    }
}

namespace {

// Which points' circles a later circle in the same cell of the surface's covering grid
// covers (see DrawingSurface::coveringGrid): drawing only the others gives the same picture,
// and a chart of many points on few cells costs what its cells cost. Elsewhere none.
std::vector<bool> coveredCircles(const DrawingSurface& surface, const ChartLayout& layout,
                                 const std::vector<ChartPoint>& points) {
    // Points are walked from last to first, so the last point in each cell finds the cell free and
    // is drawn, while earlier points in that cell are marked covered. Null points, outliers and
    // points beyond a limit are skipped: they never claim a cell and are never marked covered.
    std::vector<bool> covered(points.size(), false);
    const double grid = surface.coveringGrid();
    // Written as !(grid > 0) so that a NaN grid also takes this path and leaves every point
    // uncovered.
    if (!(grid > 0) || layout.width <= 0 || layout.height <= 0) return covered;
    const auto width = static_cast<std::size_t>(std::ceil(layout.width * grid));
    // Rounds up so that a partly covered cell at an edge still counts. For example, a width of 801
    // with grid 0.5 gives 401 columns.
    const auto height = static_cast<std::size_t>(std::ceil(layout.height * grid));
    // A bit per cell while that stays small, else the cells taken in a set.
    constexpr std::size_t kMostCellBits = std::size_t{1} << 27;
    // Up to 2^27 cells, a packed vector<bool> of about 16 MiB is used. Beyond that, the cell
    // indexes that are taken go into a hash set instead.
    const bool bits = width * height <= kMostCellBits;
    std::vector<bool> taken(bits ? width * height : 0, false);
    std::unordered_set<std::size_t> takenSet;
    for (std::size_t i = points.size(); i-- > 0;) {
        const ChartPoint& point = points[i];
        if (point.isNull || point.outlier || point.limit != PointLimit::Within) continue;
        const auto pixel = pointPixel(layout, point.x, point.y);
        if (!pixel) continue;
        // A pixel scaled to grid units and rounded gives its cell. A cell outside the grid is left
        // out.
        const long x = std::lround(pixel->first * grid);
        const long y = std::lround(pixel->second * grid);
        if (x < 0 || y < 0 || static_cast<std::size_t>(x) >= width ||
            static_cast<std::size_t>(y) >= height)
            continue;
        // Cells are numbered row by row, y times width plus x.
        const std::size_t at = static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x);
        if (bits) {
            covered[i] = taken[at];
            taken[at] = true;
        } else {
            // insert returns false when the cell was already taken by a later point, which marks
            // this point as covered.
            covered[i] = !takenSet.insert(at).second;
        }
    }
    return covered;
}

}  // namespace

void drawChart(DrawingSurface& surface, const ChartLayout& layout, const PointChart& chart) {
    // The frame uses the chart's own title lines and legend rows.
    drawChartFrame(surface, layout, chart.titleLines(), legendRows(chart));
    const std::vector<LegendEntry>& legend = chart.legend();
    // Markers first, then events, then points, so the points end up painted over the lines.
    for (const ChartMarker& marker : chart.markers())
        drawMarker(surface, layout, marker.x, seriesColour(legend, marker.series));
    drawEvents(surface, layout, chart.events());
    const std::vector<ChartPoint>& points = chart.points();
    // Worked out once for the whole list before any point is drawn.
    const std::vector<bool> covered = coveredCircles(surface, layout, points);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const ChartPoint& point = points[i];
        if (point.isNull || covered[i]) continue;
        const auto pixel = pointPixel(layout, point.x, point.y);
        if (!pixel) continue;
        // A point beyond a limit keeps its series' colour inside a ring of the limit's.
        if (const std::optional<Rgb> ring = limitColour(point.limit))
            surface.drawCircle(pixel->first, pixel->second, kLimitRingRadius, *ring, *ring, 1);
        // Points with no legend entry for their series are drawn in blue.
        const Rgb colour = seriesColour(legend, point.series);
        if (point.outlier)
            drawCross(surface, pixel->first, pixel->second, colour);
        else
            surface.drawCircle(pixel->first, pixel->second, kPointRadius, colour, kChartBlack, 1);
    }
}

}  // namespace varnello
