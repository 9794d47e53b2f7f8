/*
 * Implements the drift strip under the chart: view choice, amplifier list, ppm reference, outlier
 * switch, and a table of drift figures per series. Series come from the gain table in the ppm
 * view, and from the gain chart's drawn points in the Gain view. They are read on the GUI thread
 * and shared read-only with one analysis job at a time, which runs through QtConcurrent. While a
 * job runs, the newest request waits in next_ and replaces any older waiting one. The watcher's
 * finished handler either starts that request or shows the result. Changes from the three bound
 * data sources are batched into one refresh per pass of the event loop.
 */
#include "shell/DriftStrip.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

#include "common/DateTimeValue.h"
#include "common/Error.h"
#include "common/RegionalDates.h"
#include "common/RegionalNumbers.h"
#include "datastore/Table.h"
#include "graphs/AmplifierNumber.h"
#include "graphs/ChartLayout.h"
#include "graphs/PointChart.h"
#include "graphs/PpmChart.h"
#include "platform/TableText.h"
#include "report/StatsCells.h"
#include "shell/InstrumentFilterBox.h"

namespace varnello {
namespace {

// The order here must match the cells array in showFigures and the wide array in sizeColumns: 16
// columns, indexed from 0.
const char* const kColumns[] = {"Instrument",   "Amplifier",      "n",
                                "First",        "Last",           "Mean",
                                "SD ppm",       "Robust SD ppm",  "Slope ppm/year",
                                "\u00b1 95 %",  "Day-to-day ppm", "Max jump ppm",
                                "Outliers",     "Steps",          "Last verdict",
                                "Beyond action"};
constexpr int kColumnCount = static_cast<int>(std::size(kColumns));

// Index 14 is "Last verdict", the cell that showFigures colours by verdict.
constexpr int kVerdictColumn = 14;

// The ppm view's reference, in the order of the reference box.
const char* const kReferences[] = {"First point", "Mean", "Date"};

}  // namespace

DriftStrip::DriftStrip(PointChart& gainChart, PointChart& ppmChart, RegionalFormats formats,
                       QWidget* parent)
    : QWidget(parent),
      gainChart_(gainChart),
      ppmChart_(ppmChart),
      formats_(std::move(formats)),
      watcher_(std::make_unique<QFutureWatcher<std::shared_ptr<DriftStripResult>>>()) {
    setObjectName(QStringLiteral("pnlDrift"));
    auto* controls = new QGridLayout;
    controls->setContentsMargins(4, 2, 4, 2);
    controls->setHorizontalSpacing(6);
    controls->setVerticalSpacing(2);

    auto* viewRow = new QHBoxLayout;
    viewRow->addWidget(new QLabel(QStringLiteral("View"), this));
    gainView_ = new QRadioButton(QStringLiteral("Gain"), this);
    gainView_->setObjectName(QStringLiteral("rbGainView"));
    // The strip starts in the Gain view. ppmView() reads this radio pair whenever it is asked.
    gainView_->setChecked(true);
    ppmViewButton_ = new QRadioButton(QStringLiteral("ppm"), this);
    ppmViewButton_->setObjectName(QStringLiteral("rbPpmView"));
    viewRow->addWidget(gainView_);
    viewRow->addWidget(ppmViewButton_);
    viewRow->addSpacing(16);
    viewRow->addWidget(new QLabel(QStringLiteral("Amplifiers"), this));
    amplifiers_ = new QLineEdit(QStringLiteral("all"), this);
    amplifiers_->setObjectName(QStringLiteral("edAmplifiers"));
    amplifiers_->setToolTip(
        QStringLiteral("The ppm view's amplifiers: all, or numbers such as 1, 3"));
    amplifiers_->setFixedWidth(80);
    viewRow->addWidget(amplifiers_);
    viewRow->addStretch(1);
    controls->addLayout(viewRow, 0, 0);

    auto* referenceRow = new QHBoxLayout;
    referenceRow->addWidget(new QLabel(QStringLiteral("Reference"), this));
    referenceKind_ = new QComboBox(this);
    referenceKind_->setObjectName(QStringLiteral("cbReference"));
    for (const char* reference : kReferences)
        referenceKind_->addItem(QString::fromLatin1(reference));
    referenceRow->addWidget(referenceKind_);
    // The date is only used once the Date reference is chosen; onReferenceChanged enables the
    // editor then.
    referenceDate_ = new QDateTimeEdit(QDateTime(QDate(2000, 1, 1), QTime(0, 0)), this);
    referenceDate_->setObjectName(QStringLiteral("dtReference"));
    referenceDate_->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    referenceDate_->setEnabled(false);
    referenceRow->addWidget(referenceDate_);
    referenceRow->addSpacing(12);
    excludeOutliers_ = new QCheckBox(QStringLiteral("Exclude outliers"), this);
    excludeOutliers_->setObjectName(QStringLiteral("chkExcludeOutliers"));
    referenceRow->addWidget(excludeOutliers_);
    referenceRow->addStretch(1);
    controls->addLayout(referenceRow, 1, 0);

    figures_ = new QTableWidget(0, kColumnCount, this);
    figures_->setObjectName(QStringLiteral("grdDriftFigures"));
    QStringList headers;
    for (const char* column : kColumns)
        headers << QString::fromUtf8(column);
    figures_->setHorizontalHeaderLabels(headers);
    figures_->verticalHeader()->hide();
    figures_->verticalHeader()->setDefaultSectionSize(18);
    // Figures are read-only, and a click selects the whole row.
    figures_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    figures_->setSelectionBehavior(QAbstractItemView::SelectRows);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(controls);
    layout->addWidget(figures_, 1);
    // Widths are measured here, once, with the table's and header's fonts already in place.
    sizeColumns();

    connect(ppmViewButton_, &QRadioButton::toggled, this, &DriftStrip::onViewToggled);
    connect(amplifiers_, &QLineEdit::editingFinished, this, &DriftStrip::refresh);
    // Changing the reference kind and changing the date both go through onReferenceChanged, which
    // rebuilds the ppm chart.
    connect(referenceKind_, &QComboBox::currentIndexChanged, this, &DriftStrip::onReferenceChanged);
    connect(referenceDate_, &QDateTimeEdit::dateTimeChanged, this, &DriftStrip::onReferenceChanged);
    // Unlike setSettings, this keeps the rest of settings_ and changes only the outlier flag. Only
    // figures are requested, unless the series need rereading.
    connect(excludeOutliers_, &QCheckBox::toggled, this, [this](bool exclude) {
        settings_.excludeOutliers = exclude;
        if (!isHidden()) request(false);
    });
    connect(watcher_.get(), &QFutureWatcher<std::shared_ptr<DriftStripResult>>::finished, this,
            [this] {
                // The outcome is held by pointer: the watcher hands out copies, and it holds the
                // whole ppm chart.
                DriftStripResult result = std::move(*watcher_->result());
                // While a newer request is waiting, this result is dropped unseen, and pending_
                // stays true.
                if (next_) {
                    // A newer request supersedes this outcome; the ppm chart it carried is built
                    // anew.
                    next_->ppm = next_->ppm || result.ppmView.has_value();
                    // If this was a ppm outcome, it was thrown away, so the flag set just before
                    // makes the next job build the ppm chart again.
                    start();
                    return;
                }
                // pending_ is cleared before showing, so finishPendingFigures stops even when
                // showResult throws.
                pending_ = false;
                showResult(std::move(result));
            });
}

// Detaching first stops table callbacks during teardown. The queued request is dropped, and a job
// still running is waited for before the watcher goes with the strip.
DriftStrip::~DriftStrip() {
    for (DataSource* source : {gainSource_, graphSource_, serviceLogSource_})
        if (source != nullptr) source->detach(this);
    next_.reset();
    watcher_->waitForFinished();
}

// Detaches from the old sources and attaches to the new ones, skipping nulls. Any of them may be
// null.
void DriftStrip::bind(DataSource* gainSource, DataSource* graphSource,
                      DataSource* serviceLogSource) {
    for (DataSource* source : {gainSource_, graphSource_, serviceLogSource_})
        if (source != nullptr) source->detach(this);
    gainSource_ = gainSource;
    graphSource_ = graphSource;
    serviceLogSource_ = serviceLogSource;
    for (DataSource* source : {gainSource_, graphSource_, serviceLogSource_})
        if (source != nullptr) source->attach(this);
    // The graph choice and the series read belong to the old sources, so they are dropped.
    // showGainEvents then clears the chart's events, because there is no amplifier.
    graphAmplifier_.reset();
    instrument_.reset();
    series_.reset();
    showGainEvents();
    if (!isHidden()) refresh();
}

// The outlier choice of the check box overrides the one in the settings passed in. Nothing is
// requested here; the caller refreshes.
void DriftStrip::setSettings(const DriftSettings& settings, const ControlLimits& limits) {
    settings_ = settings;
    settings_.excludeOutliers = excludeOutliers_->isChecked();
    limits_ = limits;
}

bool DriftStrip::ppmView() const {
    return ppmViewButton_->isChecked();
}

void DriftStrip::showGainView() {
    gainView_->setChecked(true);
}

void DriftStrip::setGraphChoice(std::optional<int32_t> amplifier,
                                std::optional<std::string> instrument) {
    graphAmplifier_ = amplifier;
    instrument_ = std::move(instrument);
    // The gain chart's event marks follow the new amplifier and instrument even while the strip is
    // hidden.
    showGainEvents();
    if (!isHidden()) refresh();
}

void DriftStrip::setShownRange(std::optional<DateRange> range) {
    // The chart reports its range after every change. Equal ranges are ignored, so an unchanged
    // range never restarts the analysis.
    if (range == range_) return;
    range_ = range;
    if (!isHidden()) request(false);
}

// Posts and imports come in bursts: the series are read once after the burst. The ppm view
// reads the gain table; the Gain view the gain chart, which its binding rebuilds from the graph
// table before the refresh runs.
void DriftStrip::tableChanged(const Table& table, TableEvent event) {
    // Only changes to records, and opening or closing, matter here. Every other event is ignored.
    switch (event) {
        case TableEvent::Opened:
        case TableEvent::Closed:
        case TableEvent::DataChanged:
        case TableEvent::RecordPosted:
        case TableEvent::RecordDeleted: {
            // Service events appear in both views and on the gain chart, so a service log change
            // refreshes either view.
            if (serviceLogSource_ != nullptr && &table == &serviceLogSource_->table()) {
                showGainEvents();
                series_.reset();
                if (!isHidden()) scheduleRefresh();
                break;
            }
            const bool gainTable = gainSource_ != nullptr && &table == &gainSource_->table();
            // In the ppm view only the gain table counts. In the Gain view any other table counts:
            // for example, a graph table change in the Gain view gives false == false and falls
            // through to the refresh.
            if (gainTable != ppmView()) break;
            series_.reset();
            if (!isHidden()) scheduleRefresh();
            break;
        }
        default:
            break;
    }
}

// The first change of a burst arms a zero-delay timer, and the rest find refreshPending_ set. So
// ten posts in one pass of the event loop cause one refresh. The timer is tied to this object, so
// it never fires after the strip is gone.
void DriftStrip::scheduleRefresh() {
    if (refreshPending_) return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshPending_ = false;
        refresh();
    });
}

void DriftStrip::onViewToggled() {
    // The series are reread for the new view before viewChanged lets the chart area swap the
    // charts.
    refresh();
    emit viewChanged(ppmView());
}

void DriftStrip::onReferenceChanged() {
    referenceDate_->setEnabled(reference().kind == PpmReferenceKind::Date);
    // The reference only shapes the ppm chart, so the Gain view asks for nothing.
    if (ppmView() && !isHidden()) request(true);
}

PpmReference DriftStrip::reference() const {
    PpmReference reference;
    // currentIndex is -1 when nothing is chosen, and that is clamped to the first entry. The cast
    // relies on PpmReferenceKind listing its values in the order of kReferences.
    reference.kind = static_cast<PpmReferenceKind>(std::max(referenceKind_->currentIndex(), 0));
    const QDateTime when = referenceDate_->dateTime();
    const QDate day = when.date();
    // The editor's date and time fields are taken as they read, without any time zone conversion,
    // and joined as days plus milliseconds of the day.
    reference.date = fromMilliseconds(joinDayAndTime(
        daysFromCivil(day.year(), day.month(), day.day()), when.time().msecsSinceStartOfDay()));
    return reference;
}

// The ppm view's series are the typed amplifiers of the gain table; an amplifier list that
// does not read shows nothing and says so in the box's colour. The Gain view's one series is
// the points its chart draws, once an update has said which amplifier they are of.
std::vector<GainSeries> DriftStrip::readSeries() const {
    if (ppmView()) {
        if (gainSource_ == nullptr || !gainSource_->table().active()) return {};
        const std::optional<AmplifierList> list =
            parseAmplifierList(toCoreText(amplifiers_->text()));
        // An amplifier list that does not parse gives no series at all, not every amplifier.
        if (!list) return {};
        GainSeriesFilter filter;
        filter.instrument = instrument_;
        // For "all", no amplifier filter is set.
        if (!list->all) filter.amplifiers = list->numbers;
        std::vector<GainSeries> series = readGainSeries(gainSource_->table(), filter);
        attachEvents(series, readEvents());
        return series;
    }
    // Until an update names the graph's amplifier, the Gain view has no series.
    if (!graphAmplifier_) return {};
    GainSeries series;
    series.instrument = instrument_.value_or(InstrumentFilterBox::kAllInstruments);
    series.amplifier = *graphAmplifier_;
    // Null points and points with a non-finite x or y are left out of the analysis.
    for (const ChartPoint& point : gainChart_.points())
        if (!point.isNull && std::isfinite(point.x) && std::isfinite(point.y))
            series.points.push_back({point.x, point.y});
    // A chart with no usable points gives no row at all, not an empty one.
    if (series.points.empty()) return {};
    series.events = eventsFor(readEvents(), instrument_, graphAmplifier_);
    return {std::move(series)};
}

// Reads the gain table whatever view is shown. The amplifier list narrows it only when the strip
// is showing the ppm view with a list that parses and is not "all"; otherwise every amplifier of
// the instrument is taken.
DriftReportRequest DriftStrip::reportRequest(const DriftSettings& settings,
                                             const ControlLimits& limits) const {
    std::vector<GainSeries> series;
    if (gainSource_ != nullptr && gainSource_->table().active()) {
        GainSeriesFilter filter;
        filter.instrument = instrument_;
        const std::optional<AmplifierList> list =
            parseAmplifierList(toCoreText(amplifiers_->text()));
        if (!isHidden() && ppmView() && list && !list->all) filter.amplifiers = list->numbers;
        series = readGainSeries(gainSource_->table(), filter);
    }
    const std::vector<ServiceEvent> events = readEvents();
    attachEvents(series, events);
    // The shown date range applies only while the strip is visible. A hidden strip reports over
    // all dates.
    DriftReportChoice choice{instrument_, isHidden() ? std::nullopt : range_, {}, {}};
    if (choice.range) {
        // The shown range to the minute.
        choice.fromText = stats::isoDate(choice.range->first).substr(0, 16);
        choice.toText = stats::isoDate(choice.range->second).substr(0, 16);
    }
    // The last argument tells the report whether the service log has any events at all.
    return makeDriftReport(series, choice, settings, limits, !events.empty());
}

std::vector<ServiceEvent> DriftStrip::readEvents() const {
    // An unbound or inactive service log gives no events, and that is not an error.
    if (serviceLogSource_ == nullptr || !serviceLogSource_->table().active()) return {};
    return readServiceEvents(serviceLogSource_->table());
}

void DriftStrip::showGainEvents() {
    std::vector<ChartEvent> events;
    // With no graph amplifier the list stays empty, which clears the marks on the gain chart.
    if (graphAmplifier_)
        events = chartEvents(eventsFor(readEvents(), instrument_, graphAmplifier_));
    // The chart is only given a new list when it differs from the one it holds.
    if (events != gainChart_.events()) gainChart_.setEvents(std::move(events));
}

void DriftStrip::refresh() {
    const bool listReads = parseAmplifierList(toCoreText(amplifiers_->text())).has_value();
    // An unreadable list is shown in red. readSeries then returns nothing for the ppm view.
    amplifiers_->setStyleSheet(listReads ? QString() : QStringLiteral("color: red"));
    series_ = std::make_shared<const std::vector<GainSeries>>(readSeries());
    // The view that the series were read for is recorded, so that request can tell when they are
    // stale.
    seriesArePpm_ = ppmView();
    // The ppm chart is built only when it is the view shown.
    request(ppmView());
}

// A request for the figures alone reuses the series read last, when they are of the view shown.
void DriftStrip::request(bool withPpmView) {
    // When the series are stale, refresh rereads them and calls back here. It sets seriesArePpm_
    // to the current view, so the second call goes past this check.
    if (!series_ || seriesArePpm_ != ppmView()) {
        refresh();
        return;
    }
    // The request carries copies of the settings, limits, range and reference. The series are
    // shared as a pointer to const, so the worker reads them while series_ may be replaced.
    Request request{series_, withPpmView, reference(), range_, settings_, limits_};
    // The newest request wins, but it still owes the ppm chart an earlier one asked for.
    if (next_) request.ppm = request.ppm || next_->ppm;
    next_ = std::move(request);
    pending_ = true;
    // While a job runs, only next_ changes. The finished handler starts it. pending_ stays true
    // until a result is shown.
    if (!watcher_->isRunning()) start();
}

// The waiting request is moved into the task's lambda, and next_ is emptied for the next one to
// arrive.
void DriftStrip::start() {
    Request request = std::move(*next_);
    next_.reset();
    watcher_->setFuture(QtConcurrent::run([request = std::move(request)] {
        return std::make_shared<DriftStripResult>(work(request));
    }));
}

// Runs on a pool thread and touches only the request, never the widgets.
DriftStripResult DriftStrip::work(const Request& request) {
    DriftStripResult result;
    std::optional<std::vector<SeriesDrift>> whole;
    if (request.ppm) {
        // The ppm chart is always built from the series over all dates, whatever range the chart
        // is showing.
        whole = analyseSeries(*request.series, std::nullopt, request.settings);
        try {
            result.ppmView = buildPpmView(*whole, request.reference, request.limits);
        } catch (const std::exception& error) {
            // A failure to build the ppm chart becomes an error text, and the rows are still
            // computed.
            result.error = error.what();
        }
    }
    // With no range, the whole analysis is reused as the rows. With a zoomed range in the ppm
    // view, the series are analysed twice: over all dates for the chart, and over the range for
    // the figures.
    result.rows = whole && !request.range
                      ? std::move(*whole)
                      : analyseSeries(*request.series, request.range, request.settings);
    for (const SeriesDrift& row : result.rows) {
        const std::vector<CalibrationVerdict> verdicts = verdictsOf(row.analysis, request.limits);
        DriftStripResult::Limits limits;
        // A series without verdicts keeps the default last verdict, which shows as an empty cell
        // and no colour.
        if (!verdicts.empty()) limits.last = verdicts.back().verdict;
        limits.beyondAction = static_cast<std::size_t>(std::count_if(
            verdicts.begin(), verdicts.end(),
            [](const CalibrationVerdict& v) { return v.verdict == Verdict::Action; }));
        // One entry per row, in the same order, so showFigures can index limits by the row's
        // number.
        result.limits.push_back(limits);
    }
    return result;
}

void DriftStrip::showResult(DriftStripResult result) {
    // The user may have left the ppm view while the job ran. The chart is then not touched.
    if (result.ppmView && ppmView()) {
        showPpmView(ppmChart_, std::move(*result.ppmView));
        ppmChart_.setVisible(true);
    }
    showFigures(result);
    // The error is thrown only after the figures are shown, so the table is current even when the
    // ppm chart failed.
    if (!result.error.empty()) throw Error(result.error);
}

void DriftStrip::finishPendingFigures() {
    // A finished job may start the waiting one, so the loop waits until no result is owed. Posted
    // events are sent to the watcher so that its finished signal gets delivered.
    while (pending_) {
        watcher_->waitForFinished();
        QCoreApplication::sendPostedEvents(watcher_.get());
        QCoreApplication::processEvents();
    }
}

QString DriftStrip::ppmText(const std::optional<double>& value) const {
    // An absent figure gives an empty cell; a present one gives three decimals in the regional
    // format.
    return value ? fromCoreText(patternFloatText(*value, "0.000", formats_)) : QString();
}

QString DriftStrip::dateText(double days) const {
    // For example, 45000.5 days is 3,888,043,200,000 ms and reads as a date. Values that are not
    // finite, or beyond 1e15 ms, are shown as plain numbers instead.
    const double ms = std::round(days * static_cast<double>(kMillisecondsPerDay));
    if (!std::isfinite(ms) || std::fabs(ms) > 1e15)
        return fromCoreText(generalFloatText(days, formats_.decimalSeparator));
    return fromCoreText(dateTimeText(toMilliseconds(days), formats_));
}

QString DriftStrip::meanText(double mean) const {
    // The mean is a gain, shown to eight decimals.
    return fromCoreText(patternFloatText(mean, "0.00000000", formats_));
}

// The columns take the width of their heading or of a wide cell, once: a width measured on
// every update would make each update walk every cell.
void DriftStrip::sizeColumns() {
    // These are sample cells as wide as real data is expected to be. The widths are measured from
    // them, not from the rows.
    const QString wide[kColumnCount] = {QString::fromLatin1(InstrumentFilterBox::kAllInstruments),
                                        QStringLiteral("0000"),
                                        QStringLiteral("0000000"),
                                        dateText(47481.99999),  // 2029-12-30 23:59:59
                                        dateText(47481.99999),
                                        meanText(-8.88888888),
                                        ppmText(-88888.888),
                                        ppmText(-88888.888),
                                        ppmText(-88888.888),
                                        ppmText(88888.888),
                                        ppmText(88888.888),
                                        ppmText(88888.888),
                                        QStringLiteral("0000000"),
                                        QStringLiteral("00 (00 unexplained)"),
                                        QStringLiteral("Warning"),
                                        QStringLiteral("0000")};
    const QFontMetrics metrics(figures_->font());
    const QFontMetrics headingMetrics(figures_->horizontalHeader()->font());
    for (int c = 0; c < kColumnCount; ++c) {
        const int text =
            std::max(metrics.horizontalAdvance(wide[c]),
                     headingMetrics.horizontalAdvance(figures_->horizontalHeaderItem(c)->text()));
        // 16 pixels are added to the wider of the cell and the heading, as margin.
        figures_->setColumnWidth(c, text + 16);
    }
}

void DriftStrip::showFigures(const DriftStripResult& result) {
    const std::vector<SeriesDrift>& rows = result.rows;
    // The row count follows the result, so rows of series that are gone are removed.
    figures_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const SeriesDrift& row = rows[static_cast<size_t>(r)];
        const SeriesFigures& f = row.analysis.figures;
        const DriftStripResult::Limits& limits = result.limits[static_cast<size_t>(r)];
        const QString cells[kColumnCount] = {fromTableText(row.instrument),
                                             QString::number(row.amplifier),
                                             QString::number(f.n),
                                             dateText(f.first),
                                             dateText(f.last),
                                             meanText(f.mean),
                                             ppmText(f.sdPpm),
                                             ppmText(f.robustSdPpm),
                                             ppmText(f.slopePpmPerYear),
                                             ppmText(f.slopeCi95PpmPerYear),
                                             ppmText(f.dayToDayPpm),
                                             ppmText(f.maxJumpPpm),
                                             QString::number(row.analysis.outliers),
                                             fromCoreText(stats::stepsText(row.analysis)),
                                             fromCoreText(stats::verdictText(limits.last)),
                                             QString::number(limits.beyondAction)};
        for (int c = 0; c < kColumnCount; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // The instrument column is left-aligned; the numbers are right-aligned.
            if (c > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            figures_->setItem(r, c, item);
        }
        // Only verdicts with a colour tint the "Last verdict" cell. No verdict leaves it plain.
        if (const std::optional<Rgb> colour = verdictColour(limits.last)) {
            figures_->item(r, kVerdictColumn)
                ->setBackground(QColor(colour->red, colour->green, colour->blue));
        }
    }
    // Emitted once the whole table is filled.
    emit figuresShown();
}

}  // namespace varnello
