// Drift figures of every amplifier of workload W (10 series of 65,536 points): the walk of the
// gain table into series, the figures of every series, and the whole analysis (steps,
// outliers, segment figures) of every series, at W's size and at half of it to show that the
// work grows linearly. W's gains are exact ramps; the noisy variant adds white noise of 5 ppm
// (fixed seed), a step of 40 ppm every 8,192 points and an outlier every 1,000 points, which is
// the realistic case for the step search. Then the step search on series of every shape, each of
// 65,536 daily calibrations with 1 ppm of white noise: a straight drift, a rise and fall, a
// sine, a staircase of many steps and pure noise; each must stay near linear, within 3x of
// the straight series, also with the longest minimum segment. Last, the ppm view of every
// amplifier, and the gain valid at 100,000 times.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "GainWorkload.h"
#include "analysis/ControlLimits.h"
#include "analysis/DriftAnalysis.h"
#include "analysis/GainAt.h"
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

// The analysis of the noisy W with a service event every 4096 calibrations of each amplifier
// (half of them at a step): the step search runs over each piece and once over the whole.
void BM_AnalyseDriftWithEvents(benchmark::State& state) {
    const std::vector<GainSeries> series = workloadSeries(state);
    std::size_t explained = 0;
    for (auto _ : state) {
        explained = 0;
        for (const GainSeries& s : series) {
            std::vector<ServiceMark> events;
            for (std::size_t i = 4096; i < s.points.size(); i += 4096)
                events.push_back({s.points[i].time, "Service"});
            const DriftAnalysis analysis = analyseDrift(s.points, DriftSettings{}, events);
            explained += static_cast<std::size_t>(
                std::count_if(analysis.steps.begin(), analysis.steps.end(),
                              [](const DriftStep& step) { return step.explained; }));
        }
    }
    setRecords(state, series);
    state.counters["explained"] = static_cast<double>(explained);
}

// The control-limit verdicts of every calibration of the noisy W, analysed beforehand.
void BM_ControlLimits(benchmark::State& state) {
    std::vector<DriftAnalysis> analyses;
    for (const GainSeries& s : workloadSeries(state))
        analyses.push_back(analyseDrift(s.points, DriftSettings{}));
    std::size_t action = 0;
    for (auto _ : state) {
        action = 0;
        for (const DriftAnalysis& analysis : analyses)
            for (const CalibrationVerdict& v : verdictsOf(analysis, ControlLimits{}))
                action += v.verdict == Verdict::Action ? 1 : 0;
    }
    state.counters["action"] = static_cast<double>(action);
}

// The ppm view of every amplifier as the window builds it from the gain table: the walk into
// series, the analysis of each and the chart's points, legend and markers.
void BM_PpmView(benchmark::State& state) {
    const Table& table = workloadTable(static_cast<int>(state.range(0)));
    PointChart chart;
    for (auto _ : state) {
        fillPpmChart(chart, analyseSeries(readGainSeries(table), std::nullopt, DriftSettings{}),
                     {});
        benchmark::DoNotOptimize(chart.points().data());
    }
    state.counters["records"] = static_cast<double>(chart.points().size());
}

enum class Shape { Straight, RiseAndFall, Sine, Staircase, Noise };
const char* const kShapeNames[] = {"straight", "rise and fall", "sine", "staircase", "noise"};

// A series of `n` daily calibrations of the shape, in ppm: a drift of 1 ppm per calibration;
// rising by 1 ppm per calibration for half the points, then falling as fast; a sine of 50 ppm
// and a period of 1,000 calibrations; a step of 10 ppm every 250 calibrations; nothing but the
// noise. White noise of 1 ppm on each, from a fixed seed.
std::vector<GainPoint> shapedSeries(Shape shape, std::size_t n) {
    std::mt19937_64 random(20261213);
    std::normal_distribution<double> noise(0, 1);
    std::vector<GainPoint> points(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<double>(i);
        double ppm = 0;
        switch (shape) {
            case Shape::Straight:
                ppm = x;
                break;
            case Shape::RiseAndFall:
                ppm = i < n / 2 ? x : static_cast<double>(n) - x;
                break;
            case Shape::Sine:
                ppm = 50 * std::sin(2 * 3.14159265358979 * x / 1000);
                break;
            case Shape::Staircase:
                ppm = 10 * static_cast<double>(i / 250);
                break;
            case Shape::Noise:
                break;
        }
        points[i] = {40000 + x, 1.0 + 1e-6 * (ppm + noise(random))};
    }
    return points;
}

// Argument 0: the shape; argument 1: the minimum segment (the pre-screen's reach).
void BM_StepSearchShape(benchmark::State& state) {
    const auto shape = static_cast<Shape>(state.range(0));
    state.SetLabel(kShapeNames[state.range(0)]);
    const std::vector<GainPoint> points = shapedSeries(shape, workload::kReadings);
    DriftSettings settings;
    settings.minimumSegment = static_cast<std::size_t>(state.range(1));
    std::size_t steps = 0;
    for (auto _ : state) {
        const DriftAnalysis analysis = analyseDrift(points, settings);
        steps = analysis.steps.size();
        benchmark::DoNotOptimize(analysis.figures);
    }
    state.counters["points"] = static_cast<double>(points.size());
    state.counters["steps"] = static_cast<double>(steps);
}

// The gain valid at 100,000 times spread over W's range, on its 10 amplifiers in turn, with
// interpolation: the look-up structures of every amplifier built, then the look-ups.
void BM_GainAt(benchmark::State& state) {
    const std::vector<GainSeries> series = readGainSeries(workloadTable(workload::kReadings));
    const double first = series[0].points.front().time;
    const double span = series[0].points.back().time - first;
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> within(first - 1, first + span + 1);
    std::vector<double> times(100'000);
    for (double& time : times)
        time = within(random);
    for (auto _ : state) {
        std::vector<GainLookup> lookups;
        for (const GainSeries& s : series)
            lookups.emplace_back(s.points);
        double sum = 0;
        for (std::size_t i = 0; i < times.size(); ++i)
            sum += lookups[i % lookups.size()].at(times[i], true).gain.value_or(0);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["lookups"] = static_cast<double>(times.size());
}

const std::vector<std::vector<int64_t>> kSizes{{workload::kReadings, workload::kReadings / 2}};
const std::vector<std::vector<int64_t>> kSizesAndNoise{
    {workload::kReadings, workload::kReadings / 2}, {0, 1}};

BENCHMARK(BM_ReadGainSeries)->ArgsProduct(kSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeriesFigures)->ArgsProduct(kSizesAndNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyseDrift)->ArgsProduct(kSizesAndNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepSearchShape)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {5, 10'000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyseDriftWithEvents)->Args({workload::kReadings, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ControlLimits)->Args({workload::kReadings, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PpmView)->ArgsProduct(kSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GainAt)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnello

BENCHMARK_MAIN();
