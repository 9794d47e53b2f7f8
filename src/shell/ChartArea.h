#pragma once

#include <QWidget>
#include <memory>

#include "analysis/DriftAnalysis.h"
#include "common/RegionalFormats.h"

class QSplitter;
class QStackedWidget;

namespace varnello {

class ChartWidget;
class DataModule;
class DriftStrip;
class GraphPanel;
class PointChart;

// The chart's place on the Graphs tab: the gain chart (DBChart1) or, in the ppm view, the ppm
// chart (DBChartPpm), and under them the drift strip while View, Drift Analysis is on. With the
// strip hidden the gain chart fills the whole area.
class ChartArea : public QWidget {
    Q_OBJECT
  public:
    ChartArea(PointChart& gainChart, const RegionalFormats& formats, QWidget* parent);
    ~ChartArea() override;

    // Binds the strip to the gain table and the graph panel's choices; null unbinds.
    void bind(DataModule* dataModule, GraphPanel* panel);
    // Shows or hides the drift strip; hiding it goes back to the Gain view.
    void showDrift(bool shown, const DriftSettings& settings);

    // The chart in front: Export Graph and Print Graph take this one.
    PointChart& shownChart();
    // The size the chart in front is drawn at.
    QSize chartSize() const;
    ChartWidget* gainChartWidget() const { return gainWidget_; }
    DriftStrip& driftStrip() const { return *strip_; }

  private:
    void followShownChart();

    static constexpr int kStripHeight = 140;  // when first shown

    PointChart& gainChart_;
    std::unique_ptr<PointChart> ppmChart_;
    QSplitter* splitter_ = nullptr;
    QStackedWidget* charts_ = nullptr;
    ChartWidget* gainWidget_ = nullptr;
    ChartWidget* ppmWidget_ = nullptr;
    DriftStrip* strip_ = nullptr;
    GraphPanel* panel_ = nullptr;
};

}  // namespace varnello
