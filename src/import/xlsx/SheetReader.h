#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "import/xls/Workbook.h"
#include "import/xlsx/ZipArchive.h"

namespace varnello::xlsx {

// What the cells of a sheet refer to and may use.
struct SheetContext {
    xls::Workbook& book;
    uint32_t sharedBase = 0;   // the workbook text of shared string 0
    uint32_t sharedCount = 0;  // the number of shared strings
    const XlsxLimits& limits;
    uint64_t& cellsLeft;  // of the whole workbook
    uint64_t& rowsLeft;   // of the whole workbook, each sheet counted to its last row
    std::string_view sheetName;
    std::string_view partName;
};

// Reads the cells of a worksheet's XML as it unpacks, a run of whole rows at a time, so that
// the XML is never held whole: the rows are cut after their end tags and each run is parsed
// on its own. Empty cells (no value) are left out; formula cells give their cached values.
std::vector<xls::Cell> readSheetCells(ZipArchive::Part& part, const SheetContext& context);

// Counts a sheet's cells and rows against what the workbook may still hold; fails when they are
// more.
void takeSheetCells(const SheetContext& context, uint64_t cells, uint64_t rows);

// Fails when the texts the workbook keeps are more than the limit.
void checkTextTotal(xls::Workbook& book, const XlsxLimits& limits);

}  // namespace varnello::xlsx
