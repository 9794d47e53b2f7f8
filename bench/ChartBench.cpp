// The point chart drawn offscreen into a 24-bit picture at 800 x 600 with QPainter: 65,536
// points (one amplifier of workload W), the same with 1,000,000 points to show that the cost
// grows linearly, and the laid-out frame alone. Compare with bench/chart-peer.py, which times
// matplotlib's savefig of the same points. Beside them the same chart written as SVG and PDF.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <filesystem>

#include "OffscreenBenchmarks.h"
#include "graphs/ChartDrawing.h"
#include "graphs/ChartLayout.h"
#include "graphs/PointChart.h"
#include "platform/ChartPictures.h"
#include "platform/QtDrawingSurface.h"

namespace varnello {
namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Readings six hours apart with a slow drift and some wobble, as in workload W.
void fillReadings(PointChart& chart, int count) {
    chart.holdRepaint();
    chart.clear();
    for (int r = 0; r < count; ++r)
        chart.addPoint(37306.0 + r * 0.25, 0.98 + r * 1e-7 + 0.002 * std::sin(r * 0.01));
    chart.resumeRepaint();
}

PointChart& chartOf(int count) {
    static PointChart chart;
    static int filled = -1;
    if (filled != count) {
        chart.setTitleLines({"Amplifier = 1"});
        chart.setSize(kWidth, kHeight);
        fillReadings(chart, count);
        filled = count;
    }
    return chart;
}

// Layout and drawing, as the window and the picture export do them.
void drawInto(QImage& image, const PointChart& chart) {
    QPainter painter(&image);
    QtDrawingSurface surface(painter);
    const ChartLayout layout = computeLayout(chart, kWidth, kHeight, RegionalFormats{}, surface);
    drawChart(surface, layout, chart.titleLines(), chart.points());
}

void BM_DrawChart(benchmark::State& state) {
    const PointChart& chart = chartOf(static_cast<int>(state.range(0)));
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    for (auto _ : state) {
        drawInto(image, chart);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DrawChart)->Arg(65'536)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Complexity();

// Drawn on a 32-bit picture (whose blending QPainter does fastest), then converted to packed
// 24-bit RGB as a JPEG encoder takes it.
void BM_DrawChartThenPack(benchmark::State& state) {
    const PointChart& chart = chartOf(static_cast<int>(state.range(0)));
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        drawInto(image, chart);
        const QImage packed = image.convertToFormat(QImage::Format_RGB888);
        benchmark::DoNotOptimize(packed.constBits());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DrawChartThenPack)->Arg(65'536)->Unit(benchmark::kMillisecond);

// The layout alone: automatic ranges fitted to the points, steps and labels.
void BM_LayoutOnly(benchmark::State& state) {
    const PointChart& chart = chartOf(static_cast<int>(state.range(0)));
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    const QtChartFonts fonts(&image);
    for (auto _ : state) {
        const ChartLayout layout = computeLayout(chart, kWidth, kHeight, RegionalFormats{}, fonts);
        benchmark::DoNotOptimize(layout.plot);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LayoutOnly)->Arg(65'536)->Unit(benchmark::kMillisecond);

// The chart of 65,536 readings written as an SVG (argument 0) or PDF (1) file at 800 x 600,
// as Export Graph writes it; the counter gives the file's size.
void BM_ExportVectorPicture(benchmark::State& state) {
    const PointChart& chart = chartOf(65'536);
    const PictureKind kind = state.range(0) == 0 ? PictureKind::Svg : PictureKind::Pdf;
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        (kind == PictureKind::Svg ? "varnello-bench.svg" : "varnello-bench.pdf");
    for (auto _ : state)
        exportChartPicture(chart, file.string(), kind, 538, 413, RegionalFormats{});
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
    std::filesystem::remove(file);
}
BENCHMARK(BM_ExportVectorPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnello

int main(int argc, char** argv) {
    return varnello::runOffscreenBenchmarks<QGuiApplication>(argc, argv);
}
