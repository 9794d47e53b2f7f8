// Reads every cell of a 65,535-row x 12-column Excel 97 workbook through the spreadsheet
// control: load, then Row/Col/Number of each cell (and Text of each, where the case says so).
// The workbook is the one named by VARNELLO_BENCH_WORKBOOK (run-workbook-peers.sh passes
// the one it has gnumeric write, so that FreeXL and xlrd read the same file), or else one
// written here. Compare with the peers in the same run: bench/run-workbook-peers.sh.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "EveryCell.h"
#include "GainWorkbook.h"
#include "import/WorkbookControl.h"
#include "support/ScratchFolder.h"

namespace {

using namespace varnello;

constexpr int32_t kRows = workload::kWorkbookRows;
constexpr int32_t kColumns = workload::kWorkbookColumns;

// The folder of the workbooks written here, removed when the benchmarks end.
const testing_support::ScratchFolder& scratch() {
    static const testing_support::ScratchFolder folder("varnello-bench");
    return folder;
}

const std::filesystem::path& workbookPath() {
    static const std::filesystem::path path = [] {
        if (const char* given = std::getenv("VARNELLO_BENCH_WORKBOOK")) {
            return std::filesystem::path(given);
        }
        return workload::writeGainWorkbook(scratch().path(), false);
    }();
    return path;
}

const std::filesystem::path& builtinDatesWorkbookPath() {
    static const std::filesystem::path path = workload::writeGainWorkbook(scratch().path(), true);
    return path;
}

void BM_LoadWorkbook(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(workload::loadWorkbook(workbookPath()));
}
BENCHMARK(BM_LoadWorkbook)->Unit(benchmark::kMillisecond);

// Regional settings as the sheet view passes them from a German system: the short date
// "dd.MM.yyyy", a decimal comma and a thousands point.
xls::FormatOptions regionalOptions() {
    xls::FormatOptions options;
    options.decimalSeparator = ',';
    options.thousandsSeparator = '.';
    options.shortDate = "dd.MM.yyyy";
    return options;
}

// Argument 0: what the row import does, the number of every cell and the text of the header
// row; argument 1: also the displayed text of every cell (dates, times and numbers formatted)
// under regional settings, as the sheet view shows them.
void BM_ReadEveryCell(benchmark::State& state) {
    const bool everyText = state.range(0) != 0;
    workload::readEveryCell(state, workbookPath(), kRows, kColumns, everyText,
                            everyText ? regionalOptions() : xls::FormatOptions{});
}
BENCHMARK(BM_ReadEveryCell)->ArgName("every_text")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The displayed text of every cell of a workbook whose dates use the built-in formats 14 and
// 22, under the default short date (argument 0) or a regional one as the sheet view passes it
// (argument 1).
void BM_ReadBuiltinDates(benchmark::State& state) {
    workload::readEveryCell(state, builtinDatesWorkbookPath(), kRows, kColumns, true,
                            state.range(0) != 0 ? regionalOptions() : xls::FormatOptions{});
}
BENCHMARK(BM_ReadBuiltinDates)
    ->ArgName("regional_short_date")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
