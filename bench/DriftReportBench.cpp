// The drift report of ten amplifiers of 65,536 calibrations each (six hours apart, about 45
// years, as workload W's amplifiers): the analysis of every series and the PDF written, with
// the file's size as a counter.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdint>
#include <filesystem>

#include "OffscreenBenchmarks.h"
#include "platform/DriftReport.h"
#include "report/DriftReportRequest.h"

namespace varnello {
namespace {

// Calibrations with a scatter of about 1 ppm, a slow drift and a 20 ppm step in the middle.
std::vector<GainSeries> readings() {
    std::vector<GainSeries> all;
    uint32_t state = 12345;
    for (int32_t amplifier = 1; amplifier <= 10; ++amplifier) {
        GainSeries series{"W", amplifier, {}};
        for (int r = 0; r < 65'536; ++r) {
            double noise = 0;
            for (int k = 0; k < 4; ++k) {
                state = state * 1664525u + 1013904223u;
                noise += (state >> 8) / double(1 << 24) - 0.5;
            }
            const double ppm = 1.7 * noise + 0.001 * r + (r >= 32'768 ? 20.0 : 0.0);
            series.points.push_back(
                {37306.0 + r * 0.25, (0.95 + 0.01 * amplifier) * (1 + ppm * 1e-6)});
        }
        all.push_back(std::move(series));
    }
    return all;
}

void BM_DriftReport(benchmark::State& state) {
    const std::vector<GainSeries> series = readings();
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "varnello-bench-report.pdf";
    for (auto _ : state) {
        const DriftReportRequest request =
            makeDriftReport(series, DriftReportChoice{}, DriftSettings{}, ControlLimits{}, false);
        writeDriftReport(request, file.string());
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
    std::filesystem::remove(file);
}
BENCHMARK(BM_DriftReport)->Unit(benchmark::kMillisecond)->Iterations(3);

// The analysis alone, for the share of the whole.
void BM_DriftReportAnalysis(benchmark::State& state) {
    const std::vector<GainSeries> series = readings();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            makeDriftReport(series, DriftReportChoice{}, DriftSettings{}, ControlLimits{}, false));
    }
}
BENCHMARK(BM_DriftReportAnalysis)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace varnello

int main(int argc, char** argv) {
    return varnello::runOffscreenBenchmarks<QGuiApplication>(argc, argv);
}
