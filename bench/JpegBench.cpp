// The chart as a JPEG picture: the encoder alone on a 1920 x 1080 chart picture, drawing and
// encoding at 800 x 600, and the whole export (draw, encode, write the file) of the chart at
// its size in the main window. With --peer-dir=DIR it first writes the 1920 x 1080 pixels as
// DIR/chart.ppm and our encoding of them as DIR/ours.jpg, for bench/run-jpeg-peer.sh, which
// times libjpeg's own cjpeg on the same pixels and compares the files.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/ByteSink.h"
#include "graphs/PointChart.h"
#include "platform/ChartPicture.h"
#include "platform/JpegEncoder.h"

namespace varnello {
namespace {

// One amplifier of workload W: 65,536 readings six hours apart with a drift and a wobble.
PointChart readingsChart(int width, int height) {
    PointChart chart;
    chart.setTitleLines({"Amplifier = 1"});
    chart.setSize(width, height);
    chart.holdRepaint();
    for (int r = 0; r < 65'536; ++r)
        chart.addPoint(37306.0 + r * 0.25, 0.98 + r * 1e-7 + 0.002 * std::sin(r * 0.01));
    chart.resumeRepaint();
    return chart;
}

RgbPixels pixelsOf(const QImage& picture) {
    return {picture.constBits(), picture.width(), picture.height(),
            static_cast<size_t>(picture.bytesPerLine())};
}

const QImage& fullHdPicture() {
    static const QImage picture = drawChartPicture(readingsChart(1920, 1080), 1920, 1080, {});
    return picture;
}

void BM_EncodeJpeg1920x1080(benchmark::State& state) {
    const RgbPixels pixels = pixelsOf(fullHdPicture());
    for (auto _ : state) {
        StringSink sink;
        sink.text.reserve(1 << 20);
        encodeJpeg(pixels, 80, false, sink);
        benchmark::DoNotOptimize(sink.text.data());
    }
    state.SetBytesProcessed(state.iterations() * 1920 * 1080 * 3);
}
BENCHMARK(BM_EncodeJpeg1920x1080)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawAndEncode800x600(benchmark::State& state) {
    const PointChart chart = readingsChart(800, 600);
    for (auto _ : state) {
        const QImage picture = drawChartPicture(chart, 800, 600, {});
        StringSink sink;
        encodeJpeg(pixelsOf(picture), 80, false, sink);
        benchmark::DoNotOptimize(sink.text.data());
    }
}
BENCHMARK(BM_DrawAndEncode800x600)->Unit(benchmark::kMillisecond)->UseRealTime();

// The chart's size on the Graphs tab of the main window at its default size; the file is
// replaced atomically each time, flushed to the disk as the program does it.
void BM_ExportMainWindowChart(benchmark::State& state) {
    const PointChart chart = readingsChart(538, 413);
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "varnello-bench-export.jpg";
    for (auto _ : state) {
        exportChartJpeg(chart, file.string(), false, JpegPerformance::BestQuality, 80, 0, 0, {});
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_ExportMainWindowChart)->Unit(benchmark::kMillisecond)->UseRealTime();

void writePeerInput(const std::filesystem::path& dir) {
    const QImage& picture = fullHdPicture();
    std::ofstream ppm(dir / "chart.ppm", std::ios::binary);
    ppm << "P6\n" << picture.width() << ' ' << picture.height() << "\n255\n";
    for (int y = 0; y < picture.height(); ++y)
        ppm.write(reinterpret_cast<const char*>(picture.constScanLine(y)), picture.width() * 3);
    StringSink ours;
    encodeJpeg(pixelsOf(picture), 80, false, ours);
    std::ofstream(dir / "ours.jpg", std::ios::binary) << ours.text;
}

}  // namespace
}  // namespace varnello

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const char* const peerFlag = "--peer-dir=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], peerFlag, std::strlen(peerFlag)) == 0) {
            varnello::writePeerInput(argv[i] + std::strlen(peerFlag));
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
