// The gain grid on workload W (655,360 records), offscreen: showing it, jumping to the last
// record, scrolling a page and posting an edited cell must each stay far below 50 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include "GainWorkload.h"
#include "OffscreenBenchmarks.h"
#include "datastore/DataModule.h"
#include "platform/MessageBoxes.h"
#include "shell/TableGrid.h"
#include "shell/TableGridModel.h"

namespace varnello {
namespace {

// Answers every message box with true, so no dialog is shown during a run.
class SilentBoxes : public MessageBoxes {
  public:
    bool show(MessageKind, const QString&, const QString&) override { return true; }
};

// Built on the first call and never deleted, this module is shared by every benchmark. The gain
// table's cursor position therefore carries from one benchmark to the next, and it starts on the
// first record.
DataModule& workloadModule() {
    static DataModule* dm = [] {
        auto* module = new DataModule("/nonexistent", nullptr, nullptr);
        workload::fillGainTable(module->gainData);
        module->gainData.first();
        return module;
    }();
    return *dm;
}

// repaint() paints at once, then processEvents() handles what is still queued, so each timing
// includes both.
void drawNow(QWidget& widget) {
    widget.repaint();
    QApplication::processEvents();
}

// Each iteration times a new grid being built, sized, shown and painted.
void BM_ShowGainGrid(benchmark::State& state) {
    DataModule& dm = workloadModule();
    SilentBoxes boxes;
    for (auto _ : state) {
        TableGrid grid(dm.gainDataSource, boxes);
        grid.resize(527, 329);
        grid.show();
        drawNow(grid);
    }
    state.counters["rows"] = static_cast<double>(dm.gainData.recordCount());
}

// One grid shown on W for the operations below.
struct ShownGrid {
    SilentBoxes boxes;
    TableGrid grid{workloadModule().gainDataSource, boxes};
    ShownGrid() {
        grid.resize(527, 329);
        grid.show();
        drawNow(grid);
    }
};

void BM_LastThenFirst(benchmark::State& state) {
    ShownGrid shown;
    Table& table = workloadModule().gainData;
    for (auto _ : state) {
        // Both jumps are timed, and each iteration ends on the first record where it began.
        table.last();
        drawNow(shown.grid);
        table.first();
        drawNow(shown.grid);
    }
}

void BM_ScrollAPage(benchmark::State& state) {
    ShownGrid shown;
    QScrollBar* bar = shown.grid.verticalScrollBar();
    for (auto _ : state) {
        // The bar cycles through the pages instead of stalling at the bottom. For example, with
        // pageStep 10 and maximum 25: at 0, 0+20 ≤ 25 pages on to 10; at 10, 10+20 > 25 returns to
        // the top.
        bar->triggerAction(bar->value() + 2 * bar->pageStep() > bar->maximum()
                               ? QAbstractSlider::SliderToMinimum
                               : QAbstractSlider::SliderPageStepAdd);
        drawNow(shown.grid);
    }
}

void BM_PostAnEditedCell(benchmark::State& state) {
    ShownGrid shown;
    Table& table = workloadModule().gainData;
    // The cursor moves to the middle record, 327,680 of W's 655,360.
    table.moveTo(table.recordCount() / 2);
    TableGridModel& model = *shown.grid.gridModel();
    const QModelIndex cell = model.index(static_cast<int>(table.position()), 2);
    int amplifier = 1;
    for (auto _ : state) {
        // amplifier runs 2, 3, …, 10, 1, 2, so each post writes a value that differs from the one
        // before.
        model.writeCell(cell, QString::number(amplifier = amplifier % 10 + 1));
        table.post();
        drawNow(shown.grid);
    }
}

BENCHMARK(BM_ShowGainGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LastThenFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollAPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostAnEditedCell)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnello

int main(int argc, char** argv) {
    return varnello::runOffscreenBenchmarks<QApplication>(argc, argv);
}
