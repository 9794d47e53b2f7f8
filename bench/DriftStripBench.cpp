// The ppm view of every amplifier of workload W (655,360 records) in the window, offscreen: a
// calibration is posted to the gain table, and the strip reads the series, has the analysis
// and the chart's contents made on its worker and draws them. The counter longest_block_ms is
// the longest time the window's event loop went without turning during a rebuild, on average
// over the rebuilds (goal: under 50 ms), worst_block_ms the longest of all; the time is the
// whole rebuild until the chart is drawn.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>

#include "GainWorkload.h"
#include "OffscreenBenchmarks.h"
#include "datastore/DataModule.h"
#include "graphs/GainSeries.h"
#include "graphs/PointChart.h"
#include "graphs/PpmChart.h"
#include "platform/RegionalSettings.h"
#include "shell/ChartWidget.h"
#include "shell/DriftStrip.h"

namespace varnello {
namespace {

class PaintCounter : public QObject {
  public:
    int count = 0;
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

void BM_PpmViewRebuildInTheWindow(benchmark::State& state) {
    DataModule dm("/nonexistent", nullptr, nullptr);
    workload::fillGainTable(dm.gainData);
    dm.gainData.first();
    PointChart gainChart;
    PointChart ppmChart;
    QWidget window;
    window.resize(800, 740);
    auto* chartWidget = new ChartWidget(ppmChart, systemRegionalFormats(), &window);
    chartWidget->setGeometry(0, 0, 800, 600);
    auto* strip = new DriftStrip(gainChart, ppmChart, systemRegionalFormats(), &window);
    strip->setGeometry(0, 600, 800, 140);
    strip->bind(&dm.gainDataSource, &dm.gainDataGraphSource, &dm.serviceLogSource);
    window.show();
    strip->findChild<QRadioButton*>(QStringLiteral("rbPpmView"))->click();
    strip->finishPendingFigures();
    QApplication::processEvents();

    // The event loop's turns: a zero timer runs once per turn while the loop is free.
    QElapsedTimer clock;
    qint64 lastTurn = 0;
    qint64 longest = 0;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - lastTurn);
        lastTurn = now;
    });
    bool shown = false;
    QObject::connect(strip, &DriftStrip::figuresShown, [&] { shown = true; });
    // The chart is drawn in a turn of its own, once the new contents asked for it.
    PaintCounter paints;
    chartWidget->installEventFilter(&paints);

    int reading = 0;
    qint64 worst = 0;
    qint64 sum = 0;
    for (auto _ : state) {
        longest = 0;
        shown = false;
        clock.start();
        lastTurn = 0;
        turns.start();
        // One more calibration of amplifier 1.
        dm.gainData.append();
        dm.gainData.setString(0, "TRI");
        dm.gainData.setDateTime(1, 60000.0 + reading++);
        dm.gainData.setInteger(2, 1);
        dm.gainData.setFloat(3, 0.981);
        dm.gainData.post();
        while (!shown)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const int painted = paints.count;
        while (paints.count == painted)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        longest = std::max(longest, clock.nsecsElapsed() - lastTurn);
        turns.stop();
        worst = std::max(worst, longest);
        sum += longest;
    }
    state.counters["longest_block_ms"] =
        static_cast<double>(sum) / 1e6 / static_cast<double>(state.iterations());
    state.counters["worst_block_ms"] = static_cast<double>(worst) / 1e6;
    state.counters["points"] = static_cast<double>(ppmChart.points().size());
}

// One paint of that ppm view: 655,360 points of ten series at 800 x 600.
void BM_PaintPpmViewOfW(benchmark::State& state) {
    DataModule dm("/nonexistent", nullptr, nullptr);
    workload::fillGainTable(dm.gainData);
    PointChart chart;
    fillPpmChart(chart, analyseSeries(readGainSeries(dm.gainData), std::nullopt, DriftSettings{}),
                 {});
    ChartWidget widget(chart, systemRegionalFormats());
    widget.resize(800, 600);
    widget.show();
    QApplication::processEvents();
    for (auto _ : state)
        widget.repaint();
    state.counters["points"] = static_cast<double>(chart.points().size());
}

BENCHMARK(BM_PaintPpmViewOfW)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PpmViewRebuildInTheWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace varnello

int main(int argc, char** argv) {
    return varnello::runOffscreenBenchmarks<QApplication>(argc, argv);
}
