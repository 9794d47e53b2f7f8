#pragma once

// The main of a benchmark that draws with Qt: an application of the given kind (QGuiApplication
// or QApplication) on the offscreen platform, then the benchmarks.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QtGlobal>

namespace varnello {

template <class Application>
int runOffscreenBenchmarks(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace varnello
