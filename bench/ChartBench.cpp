// The point chart drawn offscreen into a 24-bit picture at 800 x 600 with QPainter: 65,536
// points (one amplifier of workload W), the same with 1,000,000 points to show that the cost
// grows linearly, and the laid-out frame alone. Compare with bench/chart-peer.py, which times
// matplotlib's savefig of the same points.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <vector>

#include "graphs/ChartDrawing.h"
#include "platform/QtDrawingSurface.h"

namespace varnello {
namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

struct Point {
    double x;
    double y;
    bool null;
};

// Readings six hours apart with a slow drift and some wobble, as in workload W.
std::vector<Point> readings(int count) {
    std::vector<Point> points;
    points.reserve(static_cast<size_t>(count));
    for (int r = 0; r < count; ++r)
        points.push_back({37306.0 + r * 0.25, 0.98 + r * 1e-7 + 0.002 * std::sin(r * 0.01), false});
    return points;
}

ChartLayout layoutFor(const std::vector<Point>& points) {
    double xMin = points.front().x, xMax = xMin, yMin = points.front().y, yMax = yMin;
    for (const Point& p : points) {
        xMin = std::min(xMin, p.x);
        xMax = std::max(xMax, p.x);
        yMin = std::min(yMin, p.y);
        yMax = std::max(yMax, p.y);
    }
    ChartLayout layout;
    layout.width = kWidth;
    layout.height = kHeight;
    layout.title = {24, 24, 700, 44};
    layout.legend = {710, 280, 776, 300};
    layout.plot = {90, 50, 700, 530};
    layout.bottom = {xMin, xMax, 0, 610, 0, 0, {}, {xMin, xMax, 94, 695}};
    layout.left = {yMin, yMax, 0, 480, 0, 0, {}, {yMin, yMax, 525, 54}};
    for (int i = 0; i < 8; ++i) {
        const double x = xMin + (xMax - xMin) * i / 7;
        layout.bottom.labels.push_back(
            {x, "01/01/2002", static_cast<int>(std::lround(layout.bottom.mapping.toPixel(x)))});
        const double y = yMin + (yMax - yMin) * i / 7;
        layout.left.labels.push_back(
            {y, "0.98000", static_cast<int>(std::lround(layout.left.mapping.toPixel(y)))});
    }
    return layout;
}

void drawInto(QImage& image, const ChartLayout& layout, const std::vector<Point>& points) {
    QPainter painter(&image);
    QtDrawingSurface surface(painter);
    drawChart(surface, layout, {"Amplifier = 1"}, points);
}

void BM_DrawPoints(benchmark::State& state) {
    const std::vector<Point> points = readings(static_cast<int>(state.range(0)));
    const ChartLayout layout = layoutFor(points);
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    for (auto _ : state) {
        drawInto(image, layout, points);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DrawPoints)->Arg(65'536)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Complexity();

// Drawn on a 32-bit picture (whose blending QPainter does fastest), then converted to packed
// 24-bit RGB as a JPEG encoder takes it.
void BM_DrawPointsThenPack(benchmark::State& state) {
    const std::vector<Point> points = readings(static_cast<int>(state.range(0)));
    const ChartLayout layout = layoutFor(points);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        drawInto(image, layout, points);
        const QImage packed = image.convertToFormat(QImage::Format_RGB888);
        benchmark::DoNotOptimize(packed.constBits());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DrawPointsThenPack)->Arg(65'536)->Unit(benchmark::kMillisecond);

void BM_DrawFrameOnly(benchmark::State& state) {
    const std::vector<Point> points = readings(65'536);
    const ChartLayout layout = layoutFor(points);
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    for (auto _ : state) {
        drawInto(image, layout, std::vector<Point>{});
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DrawFrameOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnello

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
