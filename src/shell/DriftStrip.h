#pragma once

#include <QFutureWatcher>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/ControlLimits.h"
#include "analysis/DriftAnalysis.h"
#include "analysis/PpmReference.h"
#include "common/RegionalFormats.h"
#include "datastore/DataSource.h"
#include "graphs/GainSeries.h"
#include "graphs/PpmChart.h"
#include "report/DriftReportRequest.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QRadioButton;
class QTableWidget;

namespace varnello {

class PointChart;

// What the strip shows, worked out away from the window: the figures of each series within
// the range and, in the ppm view, the ppm chart's contents.
struct DriftStripResult {
    std::vector<SeriesDrift> rows;
    struct Limits {
        Verdict last = Verdict::None;  // of the latest calibration in the range
        std::size_t beyondAction = 0;  // calibrations in the range beyond the action limit
    };
    std::vector<Limits> limits;  // one per row
    std::optional<PpmView> ppmView;
    std::string error;  // why the ppm view could not be built; empty when it was
};

// The strip under the chart on the Graphs tab (object name pnlDrift), shown by View, Drift
// Analysis: the switch between the Gain view and the ppm view, the ppm view's amplifiers and
// reference, "Exclude outliers", and the statistics of what the chart shows: in the Gain view
// the points of the gain chart, in the ppm view the chosen amplifiers of the gain table, within
// the shown chart's date range, with their control-limit verdicts. The service log's events
// split the series and are drawn in both views (in the Gain view also while the strip is
// hidden). The window only reads the series and draws; the analysis and
// the ppm chart's contents are worked out on a worker thread, the newest request winning, so
// neither a zoom nor a change of the gain table waits for them.
class DriftStrip : public QWidget, private TableObserver {
    Q_OBJECT
  public:
    DriftStrip(PointChart& gainChart, PointChart& ppmChart, RegionalFormats formats,
               QWidget* parent);
    ~DriftStrip() override;

    // The gain table (the ppm view's series), the graph table (what the gain chart shows) and
    // the service log; null unbinds. A new binding forgets the Gain view's amplifier and
    // instrument: it shows no figures until the next update.
    void bind(DataSource* gainSource, DataSource* graphSource, DataSource* serviceLogSource);
    void setSettings(const DriftSettings& settings, const ControlLimits& limits);

    bool ppmView() const;
    // Back to the Gain view (when the strip is hidden).
    void showGainView();
    // What the Gain view's chart was last updated for: its amplifier and the instrument chosen
    // (none: all instruments).
    void setGraphChoice(std::optional<int32_t> amplifier, std::optional<std::string> instrument);
    // The date range the shown chart's bottom axis holds; none while it is automatic.
    void setShownRange(std::optional<DateRange> range);

    // What File, Drift Report reports: the gain table's amplifiers of the instrument the graph
    // was last updated for (every instrument before that), those of the ppm view while it is
    // shown, with the service log's events, within the date range the shown chart holds while
    // the strip is shown (else the whole history), analysed with the settings given.
    DriftReportRequest reportRequest(const DriftSettings& settings,
                                     const ControlLimits& limits) const;

    // Reads the series afresh and works out the figures and, in the ppm view, the ppm chart;
    // runs on every change of what is shown.
    void refresh();
    // Waits for the work under way and shows its outcome (for tests and shutdown).
    void finishPendingFigures();

  signals:
    void viewChanged(bool ppm);
    // The statistics table (and the ppm chart) show the outcome of the latest request.
    void figuresShown();

  private:
    // What a request asks the worker for.
    struct Request {
        std::shared_ptr<const std::vector<GainSeries>> series;
        bool ppm = false;  // also the ppm chart's contents
        PpmReference reference;
        std::optional<DateRange> range;
        DriftSettings settings;
        ControlLimits limits;
    };
    static DriftStripResult work(const Request& request);

    void tableChanged(const Table& table, TableEvent event) override;
    void scheduleRefresh();
    void onViewToggled();
    void onReferenceChanged();
    PpmReference reference() const;
    std::vector<GainSeries> readSeries() const;
    std::vector<ServiceEvent> readEvents() const;
    // The gain chart's event lines: the service log's events of its amplifier and instrument.
    void showGainEvents();
    void request(bool withPpmView);
    void start();
    void showResult(DriftStripResult result);
    void showFigures(const DriftStripResult& result);
    void sizeColumns();
    QString ppmText(const std::optional<double>& value) const;
    QString dateText(double days) const;
    QString meanText(double mean) const;

    PointChart& gainChart_;
    PointChart& ppmChart_;
    RegionalFormats formats_;
    DriftSettings settings_;
    ControlLimits limits_;
    DataSource* gainSource_ = nullptr;
    DataSource* graphSource_ = nullptr;
    DataSource* serviceLogSource_ = nullptr;
    std::optional<int32_t> graphAmplifier_;
    std::optional<std::string> instrument_;
    std::optional<DateRange> range_;
    std::shared_ptr<const std::vector<GainSeries>> series_;
    bool seriesArePpm_ = false;  // series_ were read for the ppm view
    bool refreshPending_ = false;
    std::unique_ptr<QFutureWatcher<std::shared_ptr<DriftStripResult>>> watcher_;
    std::optional<Request> next_;  // the newest request not yet started
    bool pending_ = false;         // requested and not shown yet

    QRadioButton* gainView_ = nullptr;
    QRadioButton* ppmViewButton_ = nullptr;
    QLineEdit* amplifiers_ = nullptr;
    QComboBox* referenceKind_ = nullptr;
    QDateTimeEdit* referenceDate_ = nullptr;
    QCheckBox* excludeOutliers_ = nullptr;
    QTableWidget* figures_ = nullptr;
};

}  // namespace varnello
