#pragma once

#include <QFutureWatcher>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/DriftAnalysis.h"
#include "common/RegionalFormats.h"
#include "datastore/DataSource.h"
#include "graphs/GainSeries.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QRadioButton;
class QTableWidget;

namespace varnello {

class PointChart;

// One line of the statistics panel: a series and its figures over the range shown.
struct DriftRow {
    std::string instrument;  // table bytes
    int32_t amplifier = 0;
    DriftAnalysis analysis;
};

// The figures of each series over an inclusive date range (none: everything).
std::vector<DriftRow> driftRows(const std::vector<GainSeries>& series,
                                std::optional<std::pair<double, double>> range,
                                const DriftSettings& settings);

// The strip under the chart on the Graphs tab (object name pnlDrift), shown by View, Drift
// Analysis: the switch between the Gain view and the ppm view, the ppm view's amplifiers and
// reference, "Exclude outliers", and the statistics of what the chart shows: the chosen
// instrument and the amplifiers of the view shown, within the chart's date range. The figures
// are computed away from the window's thread, so a zoom never waits for them.
class DriftStrip : public QWidget, private TableObserver {
    Q_OBJECT
  public:
    DriftStrip(PointChart& ppmChart, RegionalFormats formats, QWidget* parent);
    ~DriftStrip() override;

    // The gain table the series come from; null unbinds.
    void bind(DataSource* gainSource);
    void setSettings(const DriftSettings& settings);

    bool ppmView() const;
    // Back to the Gain view (when the strip is hidden).
    void showGainView();
    // What the Gain view plots: the amplifier of the last update and the instrument chosen.
    void setGraphChoice(std::optional<int32_t> amplifier, std::optional<std::string> instrument);
    // The date range the shown chart's bottom axis holds; none while it is automatic.
    void setShownRange(std::optional<std::pair<double, double>> range);

    // Reads the series afresh, refills the ppm chart when it is shown, and recomputes the
    // figures; runs on every change of what is shown.
    void refresh();
    // Waits for figures being computed and shows them (for tests and shutdown).
    void finishPendingFigures();

  signals:
    void viewChanged(bool ppm);
    // The statistics table shows the figures of the latest request.
    void figuresShown();

  private:
    void tableChanged(const Table& table, TableEvent event) override;
    void scheduleRefresh();
    void onViewToggled();
    void onReferenceChanged();
    PpmReference reference() const;
    GainSeriesFilter seriesFilter() const;
    void startFigures();
    void showFigures(const std::vector<DriftRow>& rows);

    PointChart& ppmChart_;
    RegionalFormats formats_;
    DriftSettings settings_;
    DataSource* gainSource_ = nullptr;
    std::optional<int32_t> graphAmplifier_;
    std::optional<std::string> instrument_;
    std::optional<std::pair<double, double>> range_;
    std::shared_ptr<const std::vector<GainSeries>> series_;
    bool refreshPending_ = false;
    std::unique_ptr<QFutureWatcher<std::vector<DriftRow>>> watcher_;
    bool restartFigures_ = false;
    bool figuresPending_ = false;  // requested and not shown yet

    QRadioButton* gainView_ = nullptr;
    QRadioButton* ppmViewButton_ = nullptr;
    QLineEdit* amplifiers_ = nullptr;
    QComboBox* referenceKind_ = nullptr;
    QDateTimeEdit* referenceDate_ = nullptr;
    QCheckBox* excludeOutliers_ = nullptr;
    QTableWidget* figures_ = nullptr;
};

}  // namespace varnello
