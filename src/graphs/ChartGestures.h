#pragma once

#include <optional>

#include "graphs/ChartTypes.h"
#include "graphs/PointChart.h"

namespace varnello {

enum class MouseButton { Left, Right };

// Turns mouse presses, moves, releases and wheel steps into zoom, undo and pan of the chart's
// axis ranges, reading values under the pointer through the current layout's mappings. The
// top and right axes follow the bottom and left ones.
class ChartGestures {
  public:
    // Drags of this many pixels or fewer (in either direction) do not zoom or undo.
    static constexpr int kDragThreshold = 16;
    // The share of the vertical extent one wheel step shifts.
    static constexpr double kWheelShare = 0.03;

    explicit ChartGestures(PointChart& chart) : chart_(chart) {}

    // The layout the chart is shown with; pass the new one after each layout.
    void setLayout(const ChartLayout& layout) { layout_ = layout; }

    void press(MouseButton button, int x, int y);
    void move(int x, int y);
    void release(MouseButton button, int x, int y);
    // Positive steps turn the wheel towards the operator and move both vertical limits up.
    void wheel(int steps);

    // The rectangle from the press point to the pointer while a zoom drag is running.
    std::optional<PixelRect> rubberBand() const;
    bool panning() const { return state_ == State::Panning; }

  private:
    enum class State { Idle, Zooming, Panning };

    bool startsGesture(int x, int y) const;
    // The range an axis shows: its fixed range, or the one the layout fitted.
    AxisRange shownRange(AxisId axis) const;
    void setHorizontal(double minimum, double maximum);
    void setVertical(double minimum, double maximum);
    void zoom(int x, int y);
    void undoZoom();
    void pan(int x, int y);

    PointChart& chart_;
    ChartLayout layout_;
    State state_ = State::Idle;
    int startX_ = 0;
    int startY_ = 0;
    int lastX_ = 0;
    int lastY_ = 0;
};

}  // namespace varnello
