// Reads every cell of the 65,535-row x 12-column gain log as .xlsx through the spreadsheet
// control: load, then Row/Col/Number of each cell (and Text of each, where the case says so).
// The workbook is the one named by VARNELLO_BENCH_XLSX (run-xlsx-peers.sh passes the one its
// peers read), or else one that bench/xlsx_gain_log.py writes with openpyxl. Compare with the
// peers in the same run: bench/run-xlsx-peers.sh.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "EveryCell.h"
#include "import/WorkbookControl.h"
#include "support/ScratchFolder.h"

namespace {

using namespace varnello;

constexpr int32_t kRows = 65535;
constexpr int32_t kColumns = 12;

const std::filesystem::path& workbookPath() {
    static const testing_support::ScratchFolder scratch("varnello-bench");
    static const std::filesystem::path path = [] {
        if (const char* given = std::getenv("VARNELLO_BENCH_XLSX")) {
            return std::filesystem::path(given);
        }
        const std::filesystem::path out = scratch / "gains.xlsx";
        const std::string command =
            "/usr/bin/python3 '" VARNELLO_BENCH_DIR "/xlsx_gain_log.py' '" + out.string() + "'";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
        return out;
    }();
    return path;
}

void BM_LoadXlsx(benchmark::State& state) {
    for (auto _ : state) {
        WorkbookControl control;
        int16_t fileType = 11;
        control.readWorkbook(workbookPath(), fileType);
        benchmark::DoNotOptimize(control.numSheets());
    }
}
BENCHMARK(BM_LoadXlsx)->Unit(benchmark::kMillisecond);

// Argument 0: what the row import does, the number of every cell and the text of the header
// row; argument 1: also the displayed text of every cell under regional settings (a decimal
// comma and the short date dd.mm.yyyy), as the sheet view shows them.
void BM_ReadEveryXlsxCell(benchmark::State& state) {
    const bool everyText = state.range(0) != 0;
    xls::FormatOptions options;
    if (everyText) options = xls::FormatOptions{',', '.', "dd.MM.yyyy"};
    workload::readEveryCell(state, workbookPath(), kRows, kColumns, everyText, options);
}
BENCHMARK(BM_ReadEveryXlsxCell)
    ->ArgName("every_text")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
