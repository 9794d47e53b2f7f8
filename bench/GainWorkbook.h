#pragma once

// The workbook of workload W: a gain log of 65,535 rows x 12 columns in Excel 97 format,
// written with the test support's workbook writer.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "import/WorkbookControl.h"
#include "support/WorkbookWriter.h"

namespace varnello::workload {

constexpr int32_t kWorkbookRows = 65535;
constexpr int32_t kWorkbookColumns = 12;

// Writes into `folder` a header row, then per row the date and time of day and ten gains. The
// dates and times carry formats of their own, or else the built-in short date (14) and short
// date with time (22). Returns the file's path.
inline std::filesystem::path writeGainWorkbook(const std::filesystem::path& folder,
                                               bool builtinDates) {
    xls::WorkbookStreamWriter writer;
    writer.addFormat(164, "dd.mm.yyyy");
    writer.addFormat(165, "hh:mm:ss");
    const uint16_t general = writer.addXf(0);
    const uint16_t date = writer.addXf(builtinDates ? 14 : 164);
    const uint16_t time = writer.addXf(builtinDates ? 22 : 165);
    writer.addSheet("Gains");
    writer.text(0, 0, "Date");
    writer.text(0, 1, "Time");
    for (uint16_t col = 2; col < kWorkbookColumns; ++col)
        writer.text(0, col, "Amp " + std::to_string(col - 1));
    uint32_t seed = 12345;
    for (int32_t row = 1; row < kWorkbookRows; ++row) {
        const auto r = static_cast<uint16_t>(row);
        writer.number(r, 0, 37306 + row / 10, date);
        const double timeOfDay = (row % 1440) / 1440.0;
        writer.number(r, 1, builtinDates ? 37306 + row / 10 + timeOfDay : timeOfDay, time);
        for (uint16_t col = 2; col < kWorkbookColumns; ++col) {
            seed = seed * 1103515245u + 12345u;
            writer.number(r, col, 0.9 + (seed >> 8) % 200000 / 1e6, general);
        }
    }
    const std::filesystem::path path =
        folder / (builtinDates ? "gains-builtin-dates.xls" : "gains.xls");
    const std::vector<uint8_t> file = xls::compoundFile(writer.stream());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    return path;
}

// Loads a workbook into a new control, as each run of a load benchmark does; returns the
// number of sheets, for the benchmark to keep.
inline int32_t loadWorkbook(const std::filesystem::path& path) {
    WorkbookControl control;
    int16_t fileType = 11;
    control.readWorkbook(path, fileType);
    return control.numSheets();
}

}  // namespace varnello::workload
