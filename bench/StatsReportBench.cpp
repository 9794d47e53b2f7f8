// The text table of varnello-cli stats for 50,000 series (goal: under a second): each column's
// width is measured once over all rows, not again for every row printed.

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "analysis/DriftAnalysis.h"
#include "cli/StatsReport.h"

namespace varnello {
namespace {

void BM_StatsTextOfManySeries(benchmark::State& state) {
    std::vector<SeriesDrift> series;
    for (int64_t i = 0; i < state.range(0); ++i) {
        const double day = 44000 + static_cast<double>(i % 365);
        const std::vector<GainPoint> points = {
            {day, 1.0}, {day + 1, 1.000001}, {day + 2, 0.999999}, {day + 3, 1.000002}};
        series.push_back({"I" + std::to_string(i / 10), static_cast<int32_t>(i % 10),
                          analyseDrift(points, DriftSettings{})});
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        cli::printStatsReport(series, cli::StatsFormat::Text, false, out);
        bytes = out.str().size();
    }
    state.counters["series"] = static_cast<double>(series.size());
    state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_StatsTextOfManySeries)->Arg(50'000)->Arg(25'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnello

BENCHMARK_MAIN();
