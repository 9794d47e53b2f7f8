// Update Graph on workload W: one amplifier matches 65,536 of the 655,360 gain records, of
// every instrument or of one. The update (copy, one rebuild of the series, one layout of the
// chart) is set beside one walk of the gain table and one layout, which bound what it can cost.

#include <benchmark/benchmark.h>

#include <optional>
#include <string_view>

#include "GainWorkload.h"
#include "datastore/DataModule.h"
#include "graphs/AmplifierGraph.h"
#include "graphs/ChartLayout.h"
#include "graphs/PointChart.h"

namespace varnello {
namespace {

class DigitMeasure : public TextMeasure {
  public:
    int textWidth(ChartFont, const std::string& text) const override {
        return 6 * static_cast<int>(text.size());
    }
    int lineHeight(ChartFont) const override { return 13; }
};

DataModule& workloadModule() {
    static DataModule* dm = [] {
        auto* module = new DataModule("/nonexistent", nullptr, nullptr);
        workload::fillGainTable(module->gainData);
        return module;
    }();
    return *dm;
}

// Every instrument (the argument 0), or the one instrument of W (1), whose MachineID every
// record of the amplifier is then compared with.
void BM_UpdateGraph(benchmark::State& state) {
    DataModule& dm = workloadModule();
    PointChart chart;
    ChartBinding binding(dm.gainDataGraphSource, chart);
    const DigitMeasure measure;
    const std::optional<std::string_view> instrument =
        state.range(0) == 0 ? std::nullopt : std::optional<std::string_view>("TRI");
    for (auto _ : state) {
        updateAmplifierGraph(dm.gainData, dm.gainDataGraph, binding, chart, "1", instrument);
        benchmark::DoNotOptimize(computeLayout(chart, 538, 413, RegionalFormats{}, measure));
    }
    state.counters["points"] = static_cast<double>(chart.points().size());
}

void BM_WalkAndLayout(benchmark::State& state) {
    DataModule& dm = workloadModule();
    PointChart chart;
    ChartBinding binding(dm.gainDataGraphSource, chart);
    updateAmplifierGraph(dm.gainData, dm.gainDataGraph, binding, chart, "1");
    const DigitMeasure measure;
    const Table& gain = dm.gainData;
    const size_t amplifier = gain.fieldByName("Amplifier");
    for (auto _ : state) {
        double sum = 0;
        for (size_t row = 0; row < gain.recordCount(); ++row)
            sum += gain.asFloatAt(row, amplifier);
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(computeLayout(chart, 538, 413, RegionalFormats{}, measure));
    }
}

BENCHMARK(BM_UpdateGraph)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkAndLayout)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnello

BENCHMARK_MAIN();
