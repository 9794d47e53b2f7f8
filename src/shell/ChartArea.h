#pragma once

#include <QObject>
#include <QSize>
#include <memory>

#include "analysis/ControlLimits.h"
#include "analysis/DriftAnalysis.h"
#include "common/RegionalFormats.h"

class QVBoxLayout;
class QWidget;

namespace varnello {

class ChartWidget;
class DataModule;
class DriftStrip;
class GraphPanel;
class PointChart;

// The chart's place on the Graphs tab, a column of the tab's layout: the gain chart (DBChart1)
// or, in the ppm view, the ppm chart (DBChartPpm), and under it the drift strip while View,
// Drift Analysis is on. The three are the tab's own children; with the strip hidden the gain
// chart fills the column.
class ChartArea : public QObject {
    Q_OBJECT
  public:
    ChartArea(PointChart& gainChart, const RegionalFormats& formats, QWidget* tab);
    ~ChartArea() override;

    // The column to put into the tab's layout.
    QVBoxLayout* column() const { return column_; }
    // Binds the strip to the gain table, the service log and the graph panel's choices; null
    // unbinds.
    void bind(DataModule* dataModule, GraphPanel* panel);
    // Shows or hides the drift strip; hiding it goes back to the Gain view.
    void showDrift(bool shown, const DriftSettings& settings, const ControlLimits& limits);

    // The chart in front: Export Graph and Print Graph take this one.
    PointChart& shownChart();
    // The size the chart in front is drawn at.
    QSize chartSize() const;
    ChartWidget* gainChartWidget() const { return gainWidget_; }
    DriftStrip& driftStrip() const { return *strip_; }

  private:
    void followShownChart();

    ChartWidget* shownWidget() const;

    static constexpr int kStripHeight = 140;

    QWidget* tab_;
    PointChart& gainChart_;
    std::unique_ptr<PointChart> ppmChart_;
    QVBoxLayout* column_ = nullptr;
    ChartWidget* gainWidget_ = nullptr;
    ChartWidget* ppmWidget_ = nullptr;
    DriftStrip* strip_ = nullptr;
    GraphPanel* panel_ = nullptr;
    QMetaObject::Connection graphUpdated_;
};

}  // namespace varnello
