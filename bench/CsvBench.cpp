// Reads a 65,535-row x 12-column gain log as CSV text (date, time of day, ten gains): the parse
// into a workbook alone, then the load and every cell read through the spreadsheet control.
// The file is the one named by VARNELLO_BENCH_CSV (run-csv-peers.sh passes the one pandas
// reads in the same run), or else one written here with a decimal point or a decimal comma.
// Compare with pandas.read_csv in the same run: bench/run-csv-peers.sh.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "EveryCell.h"
#include "common/WholeFile.h"
#include "import/WorkbookControl.h"
#include "import/csv/CsvReader.h"
#include "support/ScratchFolder.h"

namespace {

using namespace varnello;

constexpr int32_t kRows = 65535;
constexpr int32_t kColumns = 12;

const testing_support::ScratchFolder& scratch() {
    static const testing_support::ScratchFolder folder("varnello-bench");
    return folder;
}

// A header row, then per row an ISO date, a time of day and ten gains with six decimals,
// parted by commas (decimal point) or semicolons (decimal comma).
std::filesystem::path writeGainCsv(bool decimalComma) {
    const std::filesystem::path path =
        scratch() / (decimalComma ? "gains-semicolon.csv" : "gains-comma.csv");
    const char delimiter = decimalComma ? ';' : ',';
    std::string text = decimalComma ? "Date;Time" : "Date,Time";
    for (int col = 1; col <= 10; ++col)
        text += delimiter + ("Amp " + std::to_string(col));
    text += '\n';
    uint32_t seed = 12345;
    char buffer[64];
    for (int32_t row = 0; row < kRows - 1; ++row) {
        const int day = 1 + row / 10 % 28, month = 1 + row / 280 % 12, year = 2002 + row / 3360;
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d%c%02d:%02d:%02d", year, month, day,
                      delimiter, row * 7 % 24, row * 13 % 60, row * 17 % 60);
        text += buffer;
        for (int col = 0; col < 10; ++col) {
            seed = seed * 1103515245u + 12345u;
            std::snprintf(buffer, sizeof buffer, "%c%.6f", delimiter,
                          0.9 + (seed >> 8) % 200000 / 1e6);
            if (decimalComma) *std::strchr(buffer, '.') = ',';
            text += buffer;
        }
        text += '\n';
    }
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::filesystem::path csvPath(bool decimalComma) {
    if (const char* given = std::getenv("VARNELLO_BENCH_CSV"); given && !decimalComma) {
        return given;
    }
    static const std::filesystem::path comma = writeGainCsv(false);
    static const std::filesystem::path semicolon = writeGainCsv(true);
    return decimalComma ? semicolon : comma;
}

// Argument: 0 comma and decimal point (or the given file), 1 semicolon and decimal comma.
void BM_ParseCsv(benchmark::State& state) {
    FileRead status;
    const FileBytes bytes = readWholeFile(csvPath(state.range(0) != 0), status);
    for (auto _ : state)
        benchmark::DoNotOptimize(csv::readCsvBytes(bytes.bytes()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ParseCsv)->ArgName("decimal_comma")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The file read, parsed and loaded into the control, then the number of every cell and the
// text of the header row, as the row import reads them.
void BM_ReadEveryCell(benchmark::State& state) {
    const std::filesystem::path path = csvPath(state.range(0) != 0);
    workload::readEveryCell(state, path, kRows, kColumns, false);
}
BENCHMARK(BM_ReadEveryCell)
    ->ArgName("decimal_comma")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
