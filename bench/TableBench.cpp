// Appends the gain records of workload W (65,536 readings x 10 amplifiers) through the table
// operations and walks them reading every field.
#include <benchmark/benchmark.h>

#include "GainWorkload.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"

namespace varnello {
namespace {

using workload::kRecords;

void BM_AppendGainRecords(benchmark::State& state) {
    for (auto _ : state) {
        Table table("cdsGainData", gainDataFields());
        workload::fillGainTable(table);
        benchmark::DoNotOptimize(table.recordCount());
        // Counts the store's memory plus the order index at its reserved capacity, four bytes per
        // slot, spread over kRecords; each iteration overwrites it, so the last table's figure is
        // reported.
        state.counters["bytes_per_record"] =
            static_cast<double>(table.store().memoryUsage() +
                                table.order().capacity() * sizeof(uint32_t)) /
            kRecords;
    }
    // Reports throughput as records per second.
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_AppendGainRecords)->Unit(benchmark::kMillisecond);

void BM_WalkGainRecords(benchmark::State& state) {
    // The table is filled once, outside the timed loop, so only the walk is measured.
    Table table("cdsGainData", gainDataFields());
    workload::fillGainTable(table);
    for (auto _ : state) {
        double sum = 0;
        size_t length = 0;
        // The cursor starts at the first record and stops at eof; fields are read by position.
        for (table.first(); !table.eof(); table.next()) {
            length += table.asString(0).size();
            sum += table.asDateTime(1) + table.asInteger(2) + table.asFloat(3) + table.asInteger(4);
        }
        // Keeping sum and length alive stops the field reads from being optimised away.
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_WalkGainRecords)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnello

BENCHMARK_MAIN();
