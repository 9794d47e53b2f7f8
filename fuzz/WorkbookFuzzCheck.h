#pragma once

// The check every workbook fuzzer applies to whatever a reader accepts: each cell can be found
// where it is stored and shows the same text appended as made
// at once, under the default and a regional format.
#include <string>

#include "import/xls/Workbook.h"

namespace varnello::fuzzing {

inline void checkWorkbookCells(const xls::Workbook& book) {
    static const xls::DisplaySettings plain;
    static const xls::DisplaySettings comma(xls::FormatOptions{',', '.', "dd.mm.yyyy"});
    std::string text;
    for (const xls::Sheet& sheet : book.sheets) {
        for (const xls::Cell& cell : sheet.cells()) {
            text.clear();
            book.appendDisplayText(cell, plain, text);
            book.appendDisplayText(cell, comma, text);
            if (book.displayText(cell, plain) + book.displayText(cell, comma) != text) {
                __builtin_trap();
            }
            if (sheet.find(cell.row, cell.col) == nullptr) __builtin_trap();
        }
    }
}

}  // namespace varnello::fuzzing
