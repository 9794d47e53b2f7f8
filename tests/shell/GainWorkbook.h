#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "shell/ShellTestSupport.h"
#include "support/WorkbookWriter.h"

namespace varnello::testing_support {

// A workbook whose second sheet "Gains" holds dates in column A, times in B and gains in C to
// L from row 2 on; `badDateRow` puts a serial past the year 9999 into column A of that row.
inline std::filesystem::path writeGainWorkbook(const std::filesystem::path& folder, int rows,
                                               int badDateRow = 0) {
    xls::WorkbookStreamWriter writer;
    writer.addSheet("Summary");
    writer.text(1, 0, "not gains");
    writer.addSheet("Gains");
    writer.text(0, 0, "Date");
    for (uint16_t row = 1; row <= rows; ++row) {
        writer.number(row, 0, row + 1 == badDateRow ? 3e6 : 39447 + row);
        writer.number(row, 1, 0.5);
        for (uint16_t col = 2; col < 12; ++col)
            writer.number(row, col, row + col / 100.0);
    }
    const std::vector<uint8_t> bytes = xls::compoundFile(writer.stream());
    const std::filesystem::path file = folder / "gains.xls";
    testing_support::writeFile(file, std::string(bytes.begin(), bytes.end()));
    return file;
}

}  // namespace varnello::testing_support
