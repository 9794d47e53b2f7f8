#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "import/xls/Workbook.h"

namespace varnello::xlsx {

// What a workbook may unpack to and hold before it is refused as damaged or hostile. The
// sheets are read in pieces as they unpack; the other parts are read whole. The biggest real
// workbooks (a 65,535-row gain log: 34 MB of sheet XML, 786,420 cells) stay far below every
// limit, and so does a 12-column sheet of all 1,048,576 rows (about 600 MB of XML).
struct XlsxLimits {
    uint64_t maxEntries = 10000;           // entries of the zip archive
    uint64_t maxSheets = 4096;             // sheets the workbook part lists
    uint64_t maxPartBytes = 256ull << 20;  // any part but the sheets, unpacked
    // Tags and attributes of any part but the sheets: each takes about 64 bytes once parsed.
    uint64_t maxPartMarkup = 1ull << 22;
    uint64_t maxSheetBytes = 1ull << 30;  // one sheet's XML, unpacked
    uint64_t maxTotalBytes = 1ull << 30;  // all parts read, unpacked
    uint64_t maxRowBytes = 64ull << 20;   // the XML of one row of a sheet
    // Cells of the whole workbook: a full sheet of 12 columns (12.6 million) and no more than
    // about 400 MB of cells.
    uint64_t maxCells = 1ull << 24;
    // Rows of all sheets together, each sheet counted to its last row with a cell: every such
    // row takes a place in the sheet's row index, whether it holds cells or not.
    uint64_t maxRows = 1ull << 25;
    uint64_t maxTextBytes = 256ull << 20;  // UTF-8 bytes of all texts the workbook keeps
    uint64_t maxTextUnits = 32767;         // UTF-16 units of one text (a cell's limit)
};

// Reads an Office Open XML workbook (.xlsx, .xlsm) into the same workbook the .xls reader
// gives: worksheets in workbook order with their visibility, cells with their values (formula
// cells with their cached results), texts, number formats by cell format and the date system.
// Fails with "Cannot read workbook <file>: <reason>" when the file cannot be read, is not
// such a workbook, or is damaged or beyond the limits.
xls::Workbook readXlsxFile(const std::filesystem::path& file);

// As readXlsxFile, from bytes in memory; the Error's message is the reason alone.
xls::Workbook readXlsxBytes(std::span<const uint8_t> bytes, const XlsxLimits& limits = {});

// Whether bytes start as a zip archive does (a local file header); whether it holds a
// workbook is for the reader to find.
bool looksLikeXlsx(std::span<const uint8_t> head);

}  // namespace varnello::xlsx
