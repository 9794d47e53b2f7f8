// Drift figures of every amplifier of workload W (10 series of 65,536 points): the walk of the
// gain table into series, the figures of every series, and the whole analysis (steps,
// outliers, segment figures) of every series, at W's size and at half of it to show that the
// work grows linearly. W's gains are exact ramps; the noisy variant adds white noise of 5 ppm
// (fixed seed), a step of 40 ppm every 8,192 points and an outlier every 1,000 points, which is
// the realistic case for the step search. Last, the ppm view of every amplifier.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "GainWorkload.h"
#include "analysis/DriftAnalysis.h"
#include "datastore/DataModule.h"
#include "graphs/GainSeries.h"
#include "graphs/PointChart.h"
#include "graphs/PpmChart.h"

namespace varnello {
namespace {

// W's table with its first `readings` readings, filled once per size.
const Table& workloadTable(int readings) {
    static std::vector<std::pair<int, std::unique_ptr<DataModule>>> modules;
    for (const auto& [size, module] : modules)
        if (size == readings) return module->gainData;
    auto module = std::make_unique<DataModule>("/nonexistent", nullptr, nullptr);
    workload::fillGainTable(module->gainData, readings);
    modules.emplace_back(readings, std::move(module));
    return modules.back().second->gainData;
}

std::vector<GainSeries> noisy(std::vector<GainSeries> series) {
    std::mt19937_64 random(424242);
    std::normal_distribution<double> noise(0, 5e-6);
    for (GainSeries& s : series) {
        double level = 1;
        for (std::size_t i = 0; i < s.points.size(); ++i) {
            if (i > 0 && i % 8192 == 0) level *= 1 + 40e-6;
            double factor = level * (1 + noise(random));
            if (i % 1000 == 500) factor *= 1 + 200e-6;
            s.points[i].gain *= factor;
        }
    }
    return series;
}

// Argument 0: readings of W (10 series of that many points); argument 1: 1 for the noisy
// variant.
std::vector<GainSeries> workloadSeries(const benchmark::State& state) {
    std::vector<GainSeries> series =
        readGainSeries(workloadTable(static_cast<int>(state.range(0))));
    return state.range(1) ? noisy(std::move(series)) : series;
}

void setRecords(benchmark::State& state, const std::vector<GainSeries>& series) {
    std::size_t records = 0;
    for (const GainSeries& s : series)
        records += s.points.size();
    state.counters["records"] = static_cast<double>(records);
}

void BM_ReadGainSeries(benchmark::State& state) {
    const Table& table = workloadTable(static_cast<int>(state.range(0)));
    std::vector<GainSeries> series;
    for (auto _ : state) {
        series = readGainSeries(table);
        benchmark::DoNotOptimize(series.data());
    }
    setRecords(state, series);
}

void BM_SeriesFigures(benchmark::State& state) {
    const std::vector<GainSeries> series = workloadSeries(state);
    for (auto _ : state)
        for (const GainSeries& s : series)
            benchmark::DoNotOptimize(seriesFigures(s.points));
    setRecords(state, series);
}

void BM_AnalyseDrift(benchmark::State& state) {
    const std::vector<GainSeries> series = workloadSeries(state);
    std::size_t steps = 0;
    for (auto _ : state) {
        steps = 0;
        for (const GainSeries& s : series) {
            const DriftAnalysis analysis = analyseDrift(s.points, DriftSettings{});
            steps += analysis.steps.size();
            benchmark::DoNotOptimize(analysis.figures);
        }
    }
    setRecords(state, series);
    state.counters["steps"] = static_cast<double>(steps);
}

// The ppm view of every amplifier as the window builds it from the gain table: the walk into
// series, the analysis of each and the chart's points, legend and markers.
void BM_PpmView(benchmark::State& state) {
    const Table& table = workloadTable(static_cast<int>(state.range(0)));
    PointChart chart;
    for (auto _ : state) {
        fillPpmChart(chart, analysePpmSeries(readGainSeries(table), DriftSettings{}), {});
        benchmark::DoNotOptimize(chart.points().data());
    }
    state.counters["records"] = static_cast<double>(chart.points().size());
}

const std::vector<std::vector<int64_t>> kSizes{{workload::kReadings, workload::kReadings / 2}};
const std::vector<std::vector<int64_t>> kSizesAndNoise{
    {workload::kReadings, workload::kReadings / 2}, {0, 1}};

BENCHMARK(BM_ReadGainSeries)->ArgsProduct(kSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeriesFigures)->ArgsProduct(kSizesAndNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyseDrift)->ArgsProduct(kSizesAndNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PpmView)->ArgsProduct(kSizes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnello

BENCHMARK_MAIN();
