#include "shell/ChartArea.h"

#include <QVBoxLayout>
#include <QWidget>

#include "datastore/DataModule.h"
#include "graphs/PointChart.h"
#include "shell/ChartWidget.h"
#include "shell/DriftStrip.h"
#include "shell/GraphPanel.h"

namespace varnello {

ChartArea::ChartArea(PointChart& gainChart, const RegionalFormats& formats, QWidget* tab)
    : QObject(tab), tab_(tab), gainChart_(gainChart), ppmChart_(std::make_unique<PointChart>()) {
    gainWidget_ = new ChartWidget(gainChart_, formats, tab);
    ppmWidget_ = new ChartWidget(*ppmChart_, formats, tab);
    ppmWidget_->setObjectName(QStringLiteral("DBChartPpm"));
    ppmWidget_->setInView(false);
    strip_ = new DriftStrip(gainChart_, *ppmChart_, formats, tab);
    strip_->setFixedHeight(kStripHeight);
    strip_->hide();

    column_ = new QVBoxLayout;
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    column_->addWidget(gainWidget_, 1);
    column_->addWidget(ppmWidget_, 1);
    column_->addWidget(strip_);

    connect(strip_, &DriftStrip::viewChanged, this, [this](bool ppm) {
        gainWidget_->setInView(!ppm);
        ppmWidget_->setInView(ppm);
        tab_->layout()->activate();
        followShownChart();
    });
    for (ChartWidget* widget : {gainWidget_, ppmWidget_})
        connect(widget, &ChartWidget::contentsChanged, this, &ChartArea::followShownChart);
}

// The widgets listen to the charts and the strip to the gain table: they go first.
ChartArea::~ChartArea() {
    delete strip_;
    delete ppmWidget_;
    delete gainWidget_;
}

void ChartArea::bind(DataModule* dataModule, GraphPanel* panel) {
    QObject::disconnect(graphUpdated_);
    panel_ = panel;
    strip_->bind(dataModule != nullptr ? &dataModule->gainDataSource : nullptr,
                 dataModule != nullptr ? &dataModule->gainDataGraphSource : nullptr,
                 dataModule != nullptr ? &dataModule->serviceLogSource : nullptr);
    if (panel_ == nullptr) return;
    // Until the first update the chart shows the graph kept from the last run, whose amplifier
    // and instrument are not known: the Gain view has no figures until then.
    graphUpdated_ = connect(panel_, &GraphPanel::graphUpdated, strip_, [this] {
        strip_->setGraphChoice(panel_->chosenAmplifier(), panel_->chosenInstrument());
    });
}

void ChartArea::showDrift(bool shown, const DriftSettings& settings, const ControlLimits& limits) {
    if (!shown) {
        strip_->showGainView();
        strip_->hide();
        tab_->layout()->activate();
        return;
    }
    strip_->setSettings(settings, limits);
    strip_->show();
    tab_->layout()->activate();
    followShownChart();
    strip_->refresh();
}

ChartWidget* ChartArea::shownWidget() const {
    return strip_->ppmView() ? ppmWidget_ : gainWidget_;
}

PointChart& ChartArea::shownChart() {
    return shownWidget()->chart();
}

QSize ChartArea::chartSize() const {
    return shownWidget()->size();
}

// The figures follow the date range of the chart in front: a zoom or pan fixes it.
void ChartArea::followShownChart() {
    if (strip_->isHidden()) return;
    const AxisRange& bottom = shownChart().range(AxisId::Bottom);
    strip_->setShownRange(
        bottom.automatic ? std::nullopt : std::optional(std::pair(bottom.minimum, bottom.maximum)));
}

}  // namespace varnello
