#include "shell/DriftStrip.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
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
#include "common/RegionalDates.h"
#include "common/RegionalNumbers.h"
#include "datastore/Table.h"
#include "graphs/AmplifierNumber.h"
#include "graphs/PointChart.h"
#include "graphs/PpmChart.h"
#include "platform/TableText.h"
#include "shell/BusyCursor.h"

namespace varnello {
namespace {

const char* const kColumns[] = {"Instrument",  "Amplifier",      "n",
                                "First",       "Last",           "Mean",
                                "SD ppm",      "Robust SD ppm",  "Slope ppm/year",
                                "\u00b1 95 %", "Day-to-day ppm", "Max jump ppm",
                                "Outliers",    "Steps"};
constexpr int kColumnCount = static_cast<int>(std::size(kColumns));

// The ppm view's reference, in the order of the reference box.
const char* const kReferences[] = {"First point", "Mean", "Date"};

std::vector<GainPoint> pointsWithin(const std::vector<GainPoint>& points,
                                    const std::optional<std::pair<double, double>>& range) {
    if (!range) return points;
    std::vector<GainPoint> within;
    for (const GainPoint& point : points)
        if (point.time >= range->first && point.time <= range->second) within.push_back(point);
    return within;
}

}  // namespace

std::vector<DriftRow> driftRows(const std::vector<GainSeries>& series,
                                std::optional<std::pair<double, double>> range,
                                const DriftSettings& settings) {
    std::vector<DriftRow> rows;
    for (const GainSeries& one : series) {
        std::vector<GainPoint> points = pointsWithin(one.points, range);
        if (points.empty()) continue;  // a series with no point in the range is left out
        rows.push_back({one.instrument, one.amplifier, analyseDrift(std::move(points), settings)});
    }
    return rows;
}

DriftStrip::DriftStrip(PointChart& ppmChart, RegionalFormats formats, QWidget* parent)
    : QWidget(parent),
      ppmChart_(ppmChart),
      formats_(std::move(formats)),
      watcher_(std::make_unique<QFutureWatcher<std::vector<DriftRow>>>()) {
    setObjectName(QStringLiteral("pnlDrift"));
    auto* controls = new QGridLayout;
    controls->setContentsMargins(4, 2, 4, 2);
    controls->setHorizontalSpacing(6);
    controls->setVerticalSpacing(2);

    auto* viewRow = new QHBoxLayout;
    viewRow->addWidget(new QLabel(QStringLiteral("View"), this));
    gainView_ = new QRadioButton(QStringLiteral("Gain"), this);
    gainView_->setObjectName(QStringLiteral("rbGainView"));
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
    figures_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    figures_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    figures_->setSelectionBehavior(QAbstractItemView::SelectRows);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(controls);
    layout->addWidget(figures_, 1);

    connect(ppmViewButton_, &QRadioButton::toggled, this, &DriftStrip::onViewToggled);
    connect(amplifiers_, &QLineEdit::editingFinished, this, &DriftStrip::refresh);
    connect(referenceKind_, &QComboBox::currentIndexChanged, this, &DriftStrip::onReferenceChanged);
    connect(referenceDate_, &QDateTimeEdit::dateTimeChanged, this, &DriftStrip::onReferenceChanged);
    connect(excludeOutliers_, &QCheckBox::toggled, this, [this](bool exclude) {
        settings_.excludeOutliers = exclude;
        startFigures();
    });
    connect(watcher_.get(), &QFutureWatcher<std::vector<DriftRow>>::finished, this, [this] {
        const std::vector<DriftRow> rows = watcher_->result();
        if (restartFigures_) {
            startFigures();
            return;
        }
        figuresPending_ = false;
        showFigures(rows);
    });
}

DriftStrip::~DriftStrip() {
    bind(nullptr);
    watcher_->waitForFinished();
}

void DriftStrip::bind(DataSource* gainSource) {
    if (gainSource_ != nullptr) gainSource_->detach(this);
    gainSource_ = gainSource;
    if (gainSource_ != nullptr) gainSource_->attach(this);
    series_.reset();
}

void DriftStrip::setSettings(const DriftSettings& settings) {
    settings_ = settings;
    settings_.excludeOutliers = excludeOutliers_->isChecked();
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
    if (!isHidden()) refresh();
}

void DriftStrip::setShownRange(std::optional<std::pair<double, double>> range) {
    if (range == range_) return;
    range_ = range;
    if (!isHidden()) startFigures();
}

// Posts and imports come in bursts: the series are read once after the burst.
void DriftStrip::tableChanged(const Table& /*table*/, TableEvent event) {
    switch (event) {
        case TableEvent::Opened:
        case TableEvent::Closed:
        case TableEvent::DataChanged:
        case TableEvent::RecordPosted:
        case TableEvent::RecordDeleted:
            series_.reset();
            if (!isHidden()) scheduleRefresh();
            break;
        default:
            break;
    }
}

void DriftStrip::scheduleRefresh() {
    if (refreshPending_) return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshPending_ = false;
        refresh();
    });
}

void DriftStrip::onViewToggled() {
    refresh();
    emit viewChanged(ppmView());
}

void DriftStrip::onReferenceChanged() {
    referenceDate_->setEnabled(reference().kind == PpmReferenceKind::Date);
    if (ppmView()) refresh();
}

PpmReference DriftStrip::reference() const {
    PpmReference reference;
    reference.kind = static_cast<PpmReferenceKind>(std::max(referenceKind_->currentIndex(), 0));
    const QDateTime when = referenceDate_->dateTime();
    const QDate day = when.date();
    reference.date = fromMilliseconds(joinDayAndTime(
        daysFromCivil(day.year(), day.month(), day.day()), when.time().msecsSinceStartOfDay()));
    return reference;
}

// The Gain view's series are those of its graph; the ppm view's those typed. An amplifier
// list that does not read shows nothing and says so in the box's colour.
GainSeriesFilter DriftStrip::seriesFilter() const {
    GainSeriesFilter filter;
    filter.instrument = instrument_;
    if (!ppmView()) {
        filter.amplifiers =
            graphAmplifier_ ? std::vector<int32_t>{*graphAmplifier_} : std::vector<int32_t>{};
        return filter;
    }
    const std::optional<AmplifierList> list = parseAmplifierList(toCoreText(amplifiers_->text()));
    if (!list) {
        filter.amplifiers = std::vector<int32_t>{};
    } else if (!list->all) {
        filter.amplifiers = list->numbers;
    }
    return filter;
}

void DriftStrip::refresh() {
    const bool listReads = parseAmplifierList(toCoreText(amplifiers_->text())).has_value();
    amplifiers_->setStyleSheet(listReads ? QString() : QStringLiteral("color: red"));
    std::vector<GainSeries> series;
    if (gainSource_ != nullptr && gainSource_->table().active())
        series = readGainSeries(gainSource_->table(), seriesFilter());
    series_ = std::make_shared<const std::vector<GainSeries>>(series);
    if (ppmView()) {
        const BusyCursor busy;
        fillPpmChart(ppmChart_, analysePpmSeries(std::move(series), settings_), reference());
        ppmChart_.setVisible(true);
    }
    startFigures();
}

void DriftStrip::startFigures() {
    if (!series_) {
        refresh();
        return;
    }
    figuresPending_ = true;
    if (watcher_->isRunning()) {
        restartFigures_ = true;
        return;
    }
    restartFigures_ = false;
    watcher_->setFuture(QtConcurrent::run([series = series_, range = range_, settings = settings_] {
        return driftRows(*series, range, settings);
    }));
}

void DriftStrip::finishPendingFigures() {
    while (figuresPending_) {
        watcher_->waitForFinished();
        QCoreApplication::sendPostedEvents(watcher_.get());
        QCoreApplication::processEvents();
    }
}

void DriftStrip::showFigures(const std::vector<DriftRow>& rows) {
    const auto ppm = [this](const std::optional<double>& value) {
        return value ? fromCoreText(patternFloatText(*value, "0.000", formats_)) : QString();
    };
    const auto date = [this](double days) {
        const double ms = std::round(days * static_cast<double>(kMillisecondsPerDay));
        if (!std::isfinite(ms) || std::fabs(ms) > 1e15)
            return fromCoreText(generalFloatText(days, formats_.decimalSeparator));
        return fromCoreText(dateTimeText(toMilliseconds(days), formats_));
    };
    figures_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const DriftRow& row = rows[static_cast<size_t>(r)];
        const SeriesFigures& f = row.analysis.figures;
        const QString cells[kColumnCount] = {
            fromTableText(row.instrument),
            QString::number(row.amplifier),
            QString::number(f.n),
            date(f.first),
            date(f.last),
            fromCoreText(patternFloatText(f.mean, "0.00000000", formats_)),
            ppm(f.sdPpm),
            ppm(f.robustSdPpm),
            ppm(f.slopePpmPerYear),
            ppm(f.slopeCi95PpmPerYear),
            ppm(f.dayToDayPpm),
            ppm(f.maxJumpPpm),
            QString::number(row.analysis.outliers),
            QString::number(row.analysis.steps.size())};
        for (int c = 0; c < kColumnCount; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            figures_->setItem(r, c, item);
        }
    }
    emit figuresShown();
}

}  // namespace varnello
