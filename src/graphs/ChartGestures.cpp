#include "graphs/ChartGestures.h"

#include <algorithm>
#include <cstdlib>

namespace varnello {

void ChartGestures::press(MouseButton button, int x, int y) {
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
        const int dx = x - startX_;
        const int dy = y - startY_;
        if (std::abs(dx) <= kDragThreshold || std::abs(dy) <= kDragThreshold) return;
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
    const double shift = (shown.maximum - shown.minimum) * kWheelShare * steps;
    setVertical(shown.minimum + shift, shown.maximum + shift);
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
    if (!range.automatic) return range;
    const bool horizontal = axis == AxisId::Bottom || axis == AxisId::Top;
    const AxisLayout& laidOut = horizontal ? layout_.bottom : layout_.left;
    return {laidOut.minimum, laidOut.maximum, false};
}

void ChartGestures::setHorizontal(double minimum, double maximum) {
    chart_.holdRepaint();
    chart_.setRange(AxisId::Bottom, {minimum, maximum, false});
    chart_.setRange(AxisId::Top, {minimum, maximum, false});
    chart_.resumeRepaint();
}

void ChartGestures::setVertical(double minimum, double maximum) {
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
    chart_.holdRepaint();
    chart_.saveRanges();
    setHorizontal(layout_.bottom.mapping.toValue(left), layout_.bottom.mapping.toValue(right));
    setVertical(layout_.left.mapping.toValue(bottom), layout_.left.mapping.toValue(top));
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
    const double dx = across.toValue(lastX_) - across.toValue(x);
    const double dy = up.toValue(lastY_) - up.toValue(y);
    lastX_ = x;
    lastY_ = y;
    if (dx == 0 && dy == 0) return;
    const AxisRange horizontal = shownRange(AxisId::Bottom);
    const AxisRange vertical = shownRange(AxisId::Left);
    chart_.holdRepaint();
    chart_.saveRanges();
    setHorizontal(horizontal.minimum + dx, horizontal.maximum + dx);
    setVertical(vertical.minimum + dy, vertical.maximum + dy);
    chart_.resumeRepaint();
}

}  // namespace varnello
