// Feeds raw bytes to the CSV reader, under two regional short dates and a date order given on
// the command line, and formats every cell's text, both appended and made at once.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "WorkbookFuzzCheck.h"
#include "common/Error.h"
#include "import/csv/CsvReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace varnello;
    const std::span<const uint8_t> bytes(data, size);
    csv::CsvOptions german;
    german.regional.shortDate = "dd.MM.yyyy";
    csv::CsvOptions monthFirst;  // --date-order mdy
    monthFirst.regional.shortDate = "MM/dd/yyyy";
    monthFirst.dateSeparators = "/.-";
    for (const csv::CsvOptions& options : {csv::CsvOptions{}, german, monthFirst}) {
        try {
            const xls::Workbook book = csv::readCsvBytes(bytes, options);
            if (book.sheets.empty()) __builtin_trap();
            fuzzing::checkWorkbookCells(book);
        } catch (const Error&) {
        }
    }
    return 0;
}
