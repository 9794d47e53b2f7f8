#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/DateTimeValue.h"
#include "graphs/ChartTypes.h"
#include "graphs/DrawingSurface.h"

namespace varnello {

// How far a point lies from what its control limits allow; beyond a limit it is drawn in the
// limit's colour in place of its series'.
enum class PointLimit : uint8_t { Within, BeyondWarning, BeyondAction };

struct ChartPoint {
    DateTimeValue x = 0;
    double y = 0;
    bool isNull = false;   // keeps its place in the list but is not drawn
    uint16_t series = 0;   // the legend entry whose colour it is drawn in
    bool outlier = false;  // drawn as a cross in place of a circle
    PointLimit limit = PointLimit::Within;
    bool operator==(const ChartPoint&) const = default;
};

// A series as the legend shows it: its title beside a circle of its colour.
struct LegendEntry {
    std::string title;
    Rgb colour;
    bool operator==(const LegendEntry&) const = default;
};

// A vertical line across the plot at X, in the colour of a legend entry (a step of a series).
struct ChartMarker {
    DateTimeValue x = 0;
    uint16_t series = 0;
    bool operator==(const ChartMarker&) const = default;
};

// A vertical line across the plot at X with a label at its top (a service event and its kind,
// UTF-8).
struct ChartEvent {
    DateTimeValue x = 0;
    std::string label;
    bool operator==(const ChartEvent&) const = default;
};

// The ranges of the four axes, indexed by AxisId.
using AxisRanges = std::array<AxisRange, 4>;

// The state of the point chart: title, visible flag, the series (one, "Data", unless the legend
// is given more entries), markers, the axis ranges
// with the ranges saved before a zoom or pan, and the element's size. Every change asks for a
// repaint through the listener unless repainting is held back.
class PointChart {
  public:
    PointChart();

    const std::vector<std::string>& titleLines() const { return titleLines_; }
    void setTitleLines(std::vector<std::string> lines);

    bool visible() const { return visible_; }
    void setVisible(bool visible);

    const std::string& seriesTitle() const { return legend_.front().title; }
    // The series in legend order; at least one. A point's series indexes this list.
    const std::vector<LegendEntry>& legend() const { return legend_; }
    // An empty list puts back the one series "Data".
    void setLegend(std::vector<LegendEntry> entries);

    // The display pattern of the left axis's labels (see patternFloatText).
    const std::string& valuePattern() const { return valuePattern_; }
    void setValuePattern(std::string pattern);
    static constexpr const char* kGainPattern = "#,##0.00000";

    const std::vector<ChartMarker>& markers() const { return markers_; }
    void setMarkers(std::vector<ChartMarker> markers);

    const std::vector<ChartEvent>& events() const { return events_; }
    void setEvents(std::vector<ChartEvent> events);

    // The points in ascending X; points of equal X in the order they were added.
    const std::vector<ChartPoint>& points() const;
    void clear();
    // Goes after the last point whose X is not greater than its own.
    void addPoint(DateTimeValue x, double y, bool isNull = false);
    void addPoint(const ChartPoint& point);
    // Replaces every point at once; points already in order (see orderPoints) are taken as
    // they are.
    void setPoints(std::vector<ChartPoint> points);
    // Puts points into the chart's order: ascending X, equal X in their given order.
    static void orderPoints(std::vector<ChartPoint>& points);

    const AxisRange& range(AxisId axis) const { return ranges_[index(axis)]; }
    void setRange(AxisId axis, const AxisRange& range);
    const AxisRanges& ranges() const { return ranges_; }

    // The ranges as they were before the first zoom or pan since the last undo.
    const std::optional<AxisRanges>& savedRanges() const { return savedRanges_; }
    // Keeps the current ranges unless saved ranges are already pending.
    void saveRanges();
    // Puts the saved ranges back and forgets them; false when none were pending.
    bool restoreSavedRanges();

    bool zoomed() const { return zoomed_; }
    void setZoomed(bool zoomed);

    int width() const { return width_; }
    int height() const { return height_; }
    void setSize(int width, int height);

    // Nested: the listener hears nothing until the last resume, which repaints once.
    void holdRepaint();
    void resumeRepaint();
    bool repaintHeld() const { return holdCount_ > 0; }
    void setRepaintListener(std::function<void()> listener);

  private:
    static std::size_t index(AxisId axis) { return static_cast<std::size_t>(axis); }
    void changed();

    std::vector<std::string> titleLines_;
    bool visible_ = true;
    std::vector<LegendEntry> legend_;
    std::vector<ChartMarker> markers_;
    std::vector<ChartEvent> events_;
    std::string valuePattern_ = kGainPattern;
    // Points go in as they come and are put in order (stably, by X) when next read, so a
    // refill of n points out of order costs n log n rather than n^2 moves.
    mutable std::vector<ChartPoint> points_;
    mutable bool pointsOrdered_ = true;
    AxisRanges ranges_{};
    std::optional<AxisRanges> savedRanges_;
    bool zoomed_ = false;
    int width_ = 0;
    int height_ = 0;
    int holdCount_ = 0;
    std::function<void()> repaintListener_;
};

}  // namespace varnello
