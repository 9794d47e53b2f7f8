// Add Data on workload W: a workbook of 9,000 rows x 10 amplifiers whose keys the table does
// not hold, merged into W's 655,360 gain records, and the same at half the table and half the
// workbook to show that the merge grows linearly. Beside it the replacing import of the same
// workbook. Every run starts from a freshly filled table (outside the timing).

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "GainWorkload.h"
#include "datastore/DataModule.h"
#include "import/GainMerge.h"
#include "import/WorkbookControl.h"
#include "support/ScratchFolder.h"
#include "support/WorkbookWriter.h"

namespace varnello {
namespace {

// A gain log of `rows` rows after a header: a reading every hour from serial day 60000 (long
// after W's last reading), ten gains each.
std::filesystem::path writeMergeWorkbook(const std::filesystem::path& folder, int rows) {
    xls::WorkbookStreamWriter writer;
    writer.addSheet("Gains");
    writer.text(0, 0, "Date");
    uint32_t seed = 12345;
    for (int row = 1; row <= rows; ++row) {
        const auto r = static_cast<uint16_t>(row);
        writer.number(r, 0, 60000 + row / 24);
        writer.number(r, 1, (row % 24) / 24.0);
        for (uint16_t col = 2; col < 12; ++col) {
            seed = seed * 1103515245u + 12345u;
            writer.number(r, col, 0.9 + (seed >> 8) % 200000 / 1e6);
        }
    }
    const std::filesystem::path path = folder / ("merge-" + std::to_string(rows) + ".xls");
    const std::vector<uint8_t> file = xls::compoundFile(writer.stream());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    return path;
}

const testing_support::ScratchFolder& scratch() {
    static const testing_support::ScratchFolder folder("varnello-bench-merge");
    return folder;
}

// Arguments: readings of W's table (10 records each), rows of the workbook.
void BM_MergeIntoW(benchmark::State& state) {
    const auto readings = static_cast<int>(state.range(0));
    const auto rows = static_cast<int32_t>(state.range(1));
    const std::filesystem::path book = writeMergeWorkbook(scratch().path(), rows);
    DataModule dm("/nonexistent", nullptr, nullptr);  // built-in tables
    const RowImportRequest request{book, 1, 2, rows + 1, "TRI"};
    GainMergeCounts counts;
    for (auto _ : state) {
        state.PauseTiming();
        workload::fillGainTable(dm.gainData, readings);
        state.ResumeTiming();
        WorkbookControl control;
        counts = mergeGainRows(request, control, dm.logDetails, dm.massSpecs, dm.gainData);
    }
    state.counters["table"] = static_cast<double>(int64_t{readings} * workload::kAmplifiers);
    state.counters["added"] = static_cast<double>(counts.added);
}
BENCHMARK(BM_MergeIntoW)
    ->Args({workload::kReadings, 9000})
    ->Args({workload::kReadings / 2, 4500})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The import that replaces W's records with the same workbook's.
void BM_ImportReplacingW(benchmark::State& state) {
    const auto rows = static_cast<int32_t>(state.range(0));
    const std::filesystem::path book = writeMergeWorkbook(scratch().path(), rows);
    DataModule dm("/nonexistent", nullptr, nullptr);
    const RowImportRequest request{book, 1, 2, rows + 1, "TRI"};
    for (auto _ : state) {
        state.PauseTiming();
        workload::fillGainTable(dm.gainData);
        state.ResumeTiming();
        WorkbookControl control;
        importGainRows(request, control, dm.logDetails, dm.massSpecs, dm.gainData);
    }
}
BENCHMARK(BM_ImportReplacingW)
    ->Arg(9000)
    ->Arg(4500)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace varnello
BENCHMARK_MAIN();
