#pragma once

#include <QWidget>
#include <memory>

#include "common/RegionalFormats.h"
#include "graphs/ChartGestures.h"
#include "graphs/PointChart.h"

namespace varnello {

// The point chart on screen (object name DBChart1): paints the chart laid out at the widget's
// size, turns mouse presses, moves, releases and wheel steps into the chart's gestures and
// draws the rubber band while a zoom is dragged. Hidden while the chart's visible flag is off.
class ChartWidget : public QWidget {
    Q_OBJECT
  public:
    ChartWidget(PointChart& chart, RegionalFormats formats, QWidget* parent = nullptr);
    ~ChartWidget() override;

    PointChart& chart() { return chart_; }
    // Out of view the widget is hidden and gives its room up, whatever the chart's visible
    // flag says; in view it shows while that flag is on and keeps its room while it is off.
    void setInView(bool inView);
    // The layout at the widget's current size, as the last paint and the gestures use it.
    ChartLayout currentLayout();

  signals:
    // The chart changed: its points, ranges, title or size.
    void contentsChanged();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void chartChanged();

    static constexpr int kWheelNotch = 120;

    PointChart& chart_;
    RegionalFormats formats_;
    ChartGestures gestures_;
    long long wheelRemainder_ = 0;
    bool inView_ = true;  // wheel movement short of a notch, in eighths of a degree
};

}  // namespace varnello
