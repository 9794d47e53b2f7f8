// Feeds raw bytes to the CSV reader, under two regional short dates, and formats every cell's
// text, both appended and made at once.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/Error.h"
#include "import/csv/CsvReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace varnello;
    const std::span<const uint8_t> bytes(data, size);
    static const xls::DisplaySettings plain;
    static const xls::DisplaySettings comma(xls::FormatOptions{',', '.', "dd.mm.yyyy"});
    csv::CsvOptions german;
    german.regional.shortDate = "dd.MM.yyyy";
    for (const csv::CsvOptions& options : {csv::CsvOptions{}, german}) {
        try {
            const xls::Workbook book = csv::readCsvBytes(bytes, options);
            const xls::Sheet& sheet = book.sheets.at(0);
            std::string text;
            for (const xls::Cell& cell : sheet.cells()) {
                text.clear();
                book.appendDisplayText(cell, plain, text);
                book.appendDisplayText(cell, comma, text);
                if (book.displayText(cell, plain) + book.displayText(cell, comma) != text) {
                    __builtin_trap();
                }
                if (sheet.find(cell.row, cell.col) == nullptr) __builtin_trap();
            }
        } catch (const Error&) {
        }
    }
    return 0;
}
