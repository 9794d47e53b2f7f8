/*
 * Adapts a PointChart to a Qt widget. Resizes go to the chart. Paints compute a layout from the
 * chart at the widget's size and hand it to the gesture tracker. Each mouse and wheel event first
 * refreshes that layout, so that pixels map onto the chart's current axes. Visibility combines two
 * flags: whether the owner has put the widget in view, and the chart's own visible flag. The
 * chart's repaint listener is set to this widget for as long as the widget lives.
 */
#include "shell/ChartWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include "graphs/ChartDrawing.h"
#include "graphs/ChartLayout.h"
#include "platform/QtDrawingSurface.h"

namespace varnello {

namespace {

// Only the left and right buttons take part in gestures. Press and release with any other button
// are ignored, but moves are passed on whatever buttons are held.
std::optional<MouseButton> chartButton(Qt::MouseButton button) {
    if (button == Qt::LeftButton) return MouseButton::Left;
    if (button == Qt::RightButton) return MouseButton::Right;
    return std::nullopt;
}

}  // namespace

ChartWidget::ChartWidget(PointChart& chart, RegionalFormats formats, QWidget* parent)
    : QWidget(parent), chart_(chart), formats_(std::move(formats)), gestures_(chart) {
    setObjectName(QStringLiteral("DBChart1"));
    // A hidden chart keeps its place, so the panel beside it stays where it is.
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    // A chart created invisible starts hidden, but it still keeps its room because of the size
    // policy set above.
    if (!chart_.visible()) hide();
    // The chart is given the widget's size at construction. After that, resizeEvent keeps it in
    // step.
    chart_.setSize(width(), height());
    chart_.setRepaintListener([this] { chartChanged(); });
}

ChartWidget::~ChartWidget() {
    // The listener is cleared so that the chart, which outlives this widget, never calls back into
    // a destroyed widget.
    chart_.setRepaintListener({});
}

ChartLayout ChartWidget::currentLayout() {
    return computeLayout(chart_, width(), height(), formats_, QtChartFonts(this));
}

void ChartWidget::setInView(bool inView) {
    inView_ = inView;
    QSizePolicy policy = sizePolicy();
    // Out of view the widget gives up its room in the layout; in view a hidden chart still keeps
    // it.
    policy.setRetainSizeWhenHidden(inView_);
    setSizePolicy(policy);
    setVisible(inView_ && chart_.visible());
}

void ChartWidget::chartChanged() {
    const bool shown = inView_ && chart_.visible();
    // isHidden() equal to shown means the state is out of step. Only then is setVisible called, so
    // repeated changes do not toggle the widget.
    if (isHidden() == shown) setVisible(shown);
    update();
    emit contentsChanged();
}

void ChartWidget::resizeEvent(QResizeEvent*) {
    chart_.setSize(width(), height());
}

void ChartWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QtDrawingSurface surface(painter);
    // The layout is computed with the painter's surface, so its text measurements match what is
    // drawn. It is stored on the gestures so that they hit-test against the same layout.
    const ChartLayout layout = computeLayout(chart_, width(), height(), formats_, surface);
    gestures_.setLayout(layout);
    drawChart(surface, layout, chart_);
    if (const std::optional<PixelRect> band = gestures_.rubberBand()) {
        // A pen width of 0 draws a cosmetic one-pixel outline, with no fill, over the chart.
        painter.setPen(QPen(Qt::black, 0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(band->left, band->top, band->width(), band->height()));
    }
}

void ChartWidget::mousePressEvent(QMouseEvent* event) {
    const std::optional<MouseButton> button = chartButton(event->button());
    if (!button) return;
    const QPoint at = event->position().toPoint();
    // The layout is recomputed at the current size, because the widget may have been resized since
    // the last paint.
    gestures_.setLayout(currentLayout());
    gestures_.press(*button, at.x(), at.y());
    update();
}

void ChartWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    gestures_.setLayout(currentLayout());
    gestures_.move(at.x(), at.y());
    update();
}

void ChartWidget::mouseReleaseEvent(QMouseEvent* event) {
    const std::optional<MouseButton> button = chartButton(event->button());
    if (!button) return;
    const QPoint at = event->position().toPoint();
    gestures_.setLayout(currentLayout());
    gestures_.release(*button, at.x(), at.y());
    update();
}

void ChartWidget::wheelEvent(QWheelEvent* event) {
    // One step a notch of 120 eighths of a degree; a notch towards the operator (wheel down)
    // gives a positive step. Finer deltas (touchpads, free-spinning wheels) add up until they
    // make a notch, so they scroll as far in sum.
    wheelRemainder_ += event->angleDelta().y();
    // Integer division truncates toward zero, so the remainder keeps its sign. For example, one
    // mouse notch down is -120: notches = -1, the remainder is 0 and steps = +1. Touchpad deltas
    // of 50, 50 and 50 give no notch at 50 or 100; at 150 they give one notch and leave 30 over.
    const int notches = static_cast<int>(wheelRemainder_ / kWheelNotch);
    wheelRemainder_ %= kWheelNotch;
    const int steps = -notches;
    if (steps != 0) {
        gestures_.setLayout(currentLayout());
        gestures_.wheel(steps);
        update();
    }
    // The event is accepted even when no step resulted, so a parent does not scroll on partial
    // deltas.
    event->accept();
}

}  // namespace varnello
