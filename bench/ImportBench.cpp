// The row import of workload W's workbook: 65,535 rows (2 to 65,536, the last past the data)
// with the ten built-in column definitions, 655,350 gain records put in place of the gain
// table's. Set beside the workbook load alone, which the import includes.

#include <benchmark/benchmark.h>

#include "GainWorkbook.h"
#include "datastore/DataModule.h"
#include "import/RowImport.h"
#include "import/WorkbookControl.h"
#include "support/ScratchFolder.h"

namespace varnello {
namespace {

const std::filesystem::path& workbookPath() {
    static const testing_support::ScratchFolder folder("varnello-bench");
    static const std::filesystem::path path = workload::writeGainWorkbook(folder.path(), false);
    return path;
}

void BM_LoadWorkbook(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(workload::loadWorkbook(workbookPath()));
}
BENCHMARK(BM_LoadWorkbook)->Unit(benchmark::kMillisecond);

// Load, rows and records; each run replaces the records of the run before.
void BM_ImportRows(benchmark::State& state) {
    DataModule dm("/nonexistent", nullptr, nullptr);  // built-in tables
    const RowImportRequest request{workbookPath(), 1, 2, workload::kWorkbookRows + 1, "TRI"};
    for (auto _ : state) {
        WorkbookControl control;
        importGainRows(request, control, dm.logDetails, dm.massSpecs, dm.gainData);
    }
    state.counters["records"] = static_cast<double>(dm.gainData.recordCount());
}
BENCHMARK(BM_ImportRows)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnello
BENCHMARK_MAIN();
