/*
 * Turns mouse gestures on the chart into changes of its axis ranges. A press on the plot, either
 * axis band or the title starts a zoom drag (left button) or a pan (right button); state_ records
 * which, and the start and last positions feed the rubber band, the zoom rectangle and each pan
 * step. Releasing a wide enough left drag rightwards zooms to the rectangle, leftwards restores
 * the saved ranges. Every range change runs between holdRepaint and resumeRepaint, and is applied
 * only when the new limits are holdable.
 */
#include "graphs/ChartGestures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace varnello {

namespace {

// A range an axis can hold fixed: finite limits, the maximum above the minimum. A zoom finer
// than the values' precision, the wheel on an axis without extent or a shift beyond the
// largest double would give anything else, and all points would then stand at one place.
bool holdable(double minimum, double maximum) {
    return std::isfinite(minimum) && std::isfinite(maximum) && maximum > minimum;
}

}  // namespace

void ChartGestures::press(MouseButton button, int x, int y) {
    // A press during another gesture, or outside the gesture areas, is ignored.
    if (state_ != State::Idle || !startsGesture(x, y)) return;
    state_ = button == MouseButton::Left ? State::Zooming : State::Panning;
    startX_ = lastX_ = x;
    startY_ = lastY_ = y;
}

void ChartGestures::move(int x, int y) {
    if (state_ == State::Zooming) {
        lastX_ = x;
        lastY_ = y;
    } else if (state_ == State::Panning) {
        // Leaving the plot ends a pan at once, without waiting for the release.
        if (!layout_.plot.contains(x, y)) {
            state_ = State::Idle;
            return;
        }
        pan(x, y);
    }
}

void ChartGestures::release(MouseButton button, int x, int y) {
    if (state_ == State::Zooming && button == MouseButton::Left) {
        state_ = State::Idle;
        // Wide enough for any two int positions.
        const int64_t dx = int64_t{x} - startX_;
        const int64_t dy = int64_t{y} - startY_;
        // Both extents must exceed kDragThreshold: a drag 100 px across but 10 px down neither
        // zooms nor undoes.
        if (std::abs(dx) <= kDragThreshold || std::abs(dy) <= kDragThreshold) return;
        // Only the horizontal direction decides: rightwards zooms, leftwards undoes, whatever the
        // vertical direction.
        if (dx > 0) {
            zoom(x, y);
        } else {
            undoZoom();
        }
    } else if (state_ == State::Panning && button == MouseButton::Right) {
        state_ = State::Idle;
    }
}

void ChartGestures::wheel(int steps) {
    if (steps == 0) return;
    const AxisRange shown = shownRange(AxisId::Left);
    // In halves, so that an extent beyond the largest double still shifts.
    const double shift = (shown.maximum / 2 - shown.minimum / 2) * (2 * kWheelShare) * steps;
    if (!holdable(shown.minimum + shift, shown.maximum + shift)) return;
    chart_.holdRepaint();
    chart_.saveRanges();
    setVertical(shown.minimum + shift, shown.maximum + shift);
    chart_.resumeRepaint();
}

std::optional<PixelRect> ChartGestures::rubberBand() const {
    if (state_ != State::Zooming) return std::nullopt;
    return PixelRect{std::min(startX_, lastX_), std::min(startY_, lastY_),
                     std::max(startX_, lastX_), std::max(startY_, lastY_)};
}

bool ChartGestures::startsGesture(int x, int y) const {
    return layout_.plot.contains(x, y) || layout_.bottom.band.contains(x, y) ||
           layout_.left.band.contains(x, y) || layout_.title.contains(x, y);
}

AxisRange ChartGestures::shownRange(AxisId axis) const {
    const AxisRange& range = chart_.range(axis);
    // An automatic axis reports the range the layout fitted, marked fixed, so setting it from here
    // freezes that range.
    if (!range.automatic) return range;
    const bool horizontal = axis == AxisId::Bottom || axis == AxisId::Top;
    const AxisLayout& laidOut = horizontal ? layout_.bottom : layout_.left;
    return {laidOut.minimum, laidOut.maximum, false};
}

void ChartGestures::setHorizontal(double minimum, double maximum) {
    if (!holdable(minimum, maximum)) return;
    chart_.holdRepaint();
    chart_.setRange(AxisId::Bottom, {minimum, maximum, false});
    chart_.setRange(AxisId::Top, {minimum, maximum, false});
    chart_.resumeRepaint();
}

void ChartGestures::setVertical(double minimum, double maximum) {
    if (!holdable(minimum, maximum)) return;
    chart_.holdRepaint();
    chart_.setRange(AxisId::Left, {minimum, maximum, false});
    chart_.setRange(AxisId::Right, {minimum, maximum, false});
    chart_.resumeRepaint();
}

void ChartGestures::zoom(int x, int y) {
    const double left = std::min(startX_, x);
    const double right = std::max(startX_, x);
    const double top = std::min(startY_, y);
    const double bottom = std::max(startY_, y);
    const double fromX = layout_.bottom.mapping.toValue(left);
    const double toX = layout_.bottom.mapping.toValue(right);
    // The left axis maps its minimum to the plot's bottom pixel, so the rectangle's larger y gives
    // the smaller value.
    const double fromY = layout_.left.mapping.toValue(bottom);
    const double toY = layout_.left.mapping.toValue(top);
    // An axis the rectangle cannot narrow to a holdable range keeps its range.
    if (!holdable(fromX, toX) && !holdable(fromY, toY)) return;
    chart_.holdRepaint();
    chart_.saveRanges();
    setHorizontal(fromX, toX);
    setVertical(fromY, toY);
    chart_.setZoomed(true);
    chart_.resumeRepaint();
}

void ChartGestures::undoZoom() {
    chart_.holdRepaint();
    chart_.restoreSavedRanges();
    chart_.setZoomed(false);
    chart_.resumeRepaint();
}

void ChartGestures::pan(int x, int y) {
    const AxisMapping& across = layout_.bottom.mapping;
    const AxisMapping& up = layout_.left.mapping;
    // Previous value minus current value: dragging right lowers the range, so the points follow
    // the pointer.
    const double dx = across.toValue(lastX_) - across.toValue(x);
    const double dy = up.toValue(lastY_) - up.toValue(y);
    // Updated before any early return, so the next move measures from this position.
    lastX_ = x;
    lastY_ = y;
    // A move within one pixel's value leaves the ranges and saved ranges untouched.
    if (dx == 0 && dy == 0) return;
    const AxisRange horizontal = shownRange(AxisId::Bottom);
    const AxisRange vertical = shownRange(AxisId::Left);
    if (!holdable(horizontal.minimum + dx, horizontal.maximum + dx) &&
        !holdable(vertical.minimum + dy, vertical.maximum + dy))
        return;
    chart_.holdRepaint();
    chart_.saveRanges();
    setHorizontal(horizontal.minimum + dx, horizontal.maximum + dx);
    setVertical(vertical.minimum + dy, vertical.maximum + dy);
    chart_.resumeRepaint();
}

}  // namespace varnello
