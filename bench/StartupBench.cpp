// The program's start-up with workload W's GainData.xml in its table folder, offscreen: the
// time from starting a fresh process to the main window shown (its show sequence done and its
// first events handled), the peak resident memory until then, and the resident memory after
// one more second of the message loop. Beside it, the same start-up with an empty table folder.
// Each run is a new process (this program started again with --start-up-child), so that it
// starts with nothing of the runs before.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "GainWorkload.h"
#include "datastore/packet/TableFiles.h"
#include "platform/MessageBoxes.h"
#include "shell/Application.h"
#include "shell/Program.h"
#include "support/ScratchFolder.h"

namespace varnello {
namespace {

constexpr const char* kChildFlag = "--start-up-child";

long statusKilobytes(const char* key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
    }
    return 0;
}

int64_t monotonicNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Any box the start-up shows is a failed measurement.
class FailingBoxes : public MessageBoxes {
  public:
    bool show(MessageKind, const QString& caption, const QString& text) override {
        std::cerr << "start-up showed " << caption.toStdString() << ": " << text.toStdString()
                  << '\n';
        std::_Exit(2);
    }
};

// What one start-up reports to the benchmark.
struct StartUpFigures {
    int64_t shownAt = 0;  // steady-clock nanoseconds
    long peakKilobytes = 0;
    long settledKilobytes = 0;
};

// The child: the program's start-up as runProgram does it, on the given machine folder.
int runChild(int argc, char** argv) {
    const std::filesystem::path machineDir = argv[2];
    const int reportFd = std::stoi(argv[3]);
    Application app(argc, argv);
    FailingBoxes messages;
    const ProgramContext run(MachinePaths{machineDir}, "Varnello.bin", messages);

    Program program(run.context);
    if (!program.create()) return 1;
    program.form().show();
    QCoreApplication::processEvents();
    StartUpFigures figures;
    figures.shownAt = monotonicNanoseconds();
    figures.peakKilobytes = statusKilobytes("VmHWM:");
    QTimer::singleShot(1000, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    figures.settledKilobytes = statusKilobytes("VmRSS:");
    if (write(reportFd, &figures, sizeof figures) != sizeof figures) return 1;
    std::_Exit(0);  // the tables are unchanged: nothing to write at shutdown
}

// One start-up in a new process; false when it failed.
bool startUp(const std::filesystem::path& machineDir, int64_t& startedAt, StartUpFigures& figures) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    startedAt = monotonicNanoseconds();
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execl("/proc/self/exe", "bench_startup", kChildFlag, machineDir.c_str(), fd.c_str(),
              static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    close(fds[1]);
    const bool reported = read(fds[0], &figures, sizeof figures) == sizeof figures;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return reported && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A machine folder with W's GainData.xml in its table folder, or with an empty one.
class Machine {
  public:
    explicit Machine(bool withW) {
        std::filesystem::create_directories(tables());
        std::filesystem::create_directories(folder_.path() / "MassSpec" / "Triton");
        if (withW) {
            Table table("cdsGainData", gainDataFields());
            workload::fillGainTable(table);
            TableFiles().write(table, tables() / "GainData.xml");
        }
    }
    std::filesystem::path dir() const { return folder_.path(); }

  private:
    std::filesystem::path tables() const { return folder_.path() / "MassSpec" / "Varnello"; }
    testing_support::ScratchFolder folder_{"varnello-bench"};
};

void measureStartUp(benchmark::State& state, const Machine& machine) {
    StartUpFigures figures;
    for (auto _ : state) {
        int64_t startedAt = 0;
        if (!startUp(machine.dir(), startedAt, figures)) {
            state.SkipWithError("the start-up failed");
            return;
        }
        state.SetIterationTime(static_cast<double>(figures.shownAt - startedAt) / 1e9);
    }
    state.counters["peak_MB"] = static_cast<double>(figures.peakKilobytes) / 1024;
    state.counters["settled_MB"] = static_cast<double>(figures.settledKilobytes) / 1024;
}

void BM_StartUpWithW(benchmark::State& state) {
    static const Machine machine(true);
    measureStartUp(state, machine);
}

void BM_StartUpEmpty(benchmark::State& state) {
    static const Machine machine(false);
    measureStartUp(state, machine);
}

BENCHMARK(BM_StartUpWithW)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->DisplayAggregatesOnly();
BENCHMARK(BM_StartUpEmpty)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->DisplayAggregatesOnly();

}  // namespace
}  // namespace varnello

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], varnello::kChildFlag) == 0) {
        return varnello::runChild(argc, argv);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
