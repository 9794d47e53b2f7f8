#include "shell/ChartArea.h"

#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "datastore/DataModule.h"
#include "graphs/PointChart.h"
#include "shell/ChartWidget.h"
#include "shell/DriftStrip.h"
#include "shell/GraphPanel.h"

namespace varnello {
namespace {

// A chart widget hides itself while its chart is not visible; a holder in the stack keeps that
// apart from the stack's own showing and hiding of its pages.
QWidget* holderOf(ChartWidget* chart, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    chart->setParent(holder);
    layout->addWidget(chart);
    return holder;
}

}  // namespace

ChartArea::ChartArea(PointChart& gainChart, const RegionalFormats& formats, QWidget* parent)
    : QWidget(parent), gainChart_(gainChart), ppmChart_(std::make_unique<PointChart>()) {
    charts_ = new QStackedWidget(this);
    gainWidget_ = new ChartWidget(gainChart_, formats);
    ppmWidget_ = new ChartWidget(*ppmChart_, formats);
    ppmWidget_->setObjectName(QStringLiteral("DBChartPpm"));
    charts_->addWidget(holderOf(gainWidget_, charts_));
    charts_->addWidget(holderOf(ppmWidget_, charts_));
    strip_ = new DriftStrip(*ppmChart_, formats, this);
    strip_->hide();

    // The operator can give the strip more room or less; the chart keeps the rest.
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(charts_);
    splitter_->addWidget(strip_);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);

    connect(strip_, &DriftStrip::viewChanged, this, [this](bool ppm) {
        charts_->setCurrentIndex(ppm ? 1 : 0);
        followShownChart();
    });
    for (ChartWidget* widget : {gainWidget_, ppmWidget_})
        connect(widget, &ChartWidget::contentsChanged, this, &ChartArea::followShownChart);
}

// The widgets listen to the charts and the strip to the gain table: they go first.
ChartArea::~ChartArea() {
    delete strip_;
    delete splitter_;
}

void ChartArea::bind(DataModule* dataModule, GraphPanel* panel) {
    panel_ = panel;
    strip_->bind(dataModule != nullptr ? &dataModule->gainDataSource : nullptr);
    if (panel_ == nullptr) return;
    // Until the first update the chart shows the graph kept from the last run, whose amplifier
    // and instrument are not known: the Gain view has no figures until then.
    connect(panel_, &GraphPanel::graphUpdated, strip_, [this] {
        strip_->setGraphChoice(panel_->chosenAmplifier(), panel_->chosenInstrument());
    });
}

void ChartArea::showDrift(bool shown, const DriftSettings& settings) {
    if (!shown) {
        strip_->showGainView();
        strip_->hide();
        splitter_->refresh();  // the chart takes the strip's room now, not at the next event
        layout()->activate();
        return;
    }
    strip_->setSettings(settings);
    strip_->show();
    splitter_->setSizes({std::max(height() - kStripHeight, 0), kStripHeight});
    layout()->activate();
    followShownChart();
    strip_->refresh();
}

PointChart& ChartArea::shownChart() {
    return strip_->ppmView() ? *ppmChart_ : gainChart_;
}

QSize ChartArea::chartSize() const {
    return charts_->size();
}

// The figures follow the date range of the chart in front: a zoom or pan fixes it.
void ChartArea::followShownChart() {
    if (strip_->isHidden()) return;
    const AxisRange& bottom = shownChart().range(AxisId::Bottom);
    strip_->setShownRange(
        bottom.automatic ? std::nullopt : std::optional(std::pair(bottom.minimum, bottom.maximum)));
}

}  // namespace varnello
