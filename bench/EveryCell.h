#pragma once

// Reading a whole gain log through the spreadsheet control, shared by the workbook benchmarks of
// every file kind (the control tells the kinds apart by content).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>

#include "import/WorkbookControl.h"

namespace varnello::workload {

// Loads a workbook and reads every cell of `rows` x `columns` through the control: the number of
// every cell, and the text of the header row or of every cell.
inline void readEveryCell(benchmark::State& state, const std::filesystem::path& workbook,
                          int32_t rows, int32_t columns, bool everyText,
                          const xls::FormatOptions& options = {}) {
    for (auto _ : state) {
        WorkbookControl control;
        control.setFormatOptions(options);
        int16_t fileType = 11;
        control.readWorkbook(workbook, fileType);
        double sum = 0;
        size_t textBytes = 0;
        for (int32_t row = 1; row <= rows; ++row) {
            control.setRow(row);
            for (int32_t col = 1; col <= columns; ++col) {
                control.setCol(col);
                sum += control.number();
                if (everyText || row == 1) textBytes += control.text().size();
            }
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(textBytes);
    }
    state.counters["cells"] = rows * columns;
}

}  // namespace varnello::workload
