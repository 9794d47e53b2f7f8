// Prints what the CSV reader makes of a file, as JSON, for tests/import/csv_dialects.py:
// {"delimiter", "decimal", "rows": [[null | number | {"date": serial} | "text", ...], ...]}
// or {"error": message}.

#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "common/Error.h"
#include "common/WholeFile.h"
#include "import/csv/CsvReader.h"

// Exits 2 on a wrong argument count. Otherwise it exits 0, and a read failure is reported as the
// error member of the JSON.
int main(int argc, char** argv) {
    using namespace varnello;
    if (argc != 2) {
        std::cerr << "usage: csv_probe FILE\n";
        return 2;
    }
    nlohmann::json out;
    try {
        FileRead status;
        const FileBytes bytes = readWholeFile(argv[1], status);
        const xls::Workbook book = csv::readCsvBytes(bytes.bytes());
        // The dialect is detected a second time, from the decoded text, only to report it beside
        // the rows.
        const csv::CsvDialect dialect = csv::detectDialect(csv::decodeCsvText(bytes.bytes()));
        out["delimiter"] = std::string(1, dialect.delimiter);
        out["decimal"] = std::string(1, dialect.decimalSeparator);
        const xls::Sheet& sheet = book.sheets.at(0);
        nlohmann::json rows = nlohmann::json::array();
        for (uint32_t row = 0; row < sheet.rowCount(); ++row) {
            nlohmann::json cells = nlohmann::json::array();
            for (const xls::Cell* cell = sheet.rowBegin(row); cell != sheet.rowEnd(row); ++cell) {
                // A row holds only the cells that exist, and nulls fill the columns before each
                // one, so a lone cell in column 2 gives [null, null, value].
                while (cells.size() < cell->col)
                    cells.push_back(nullptr);
                if (cell->kind == xls::CellKind::Text) {
                    cells.push_back(std::string(book.text(cell->text)));
                } else if (book.isDateCell(*cell)) {
                    cells.push_back({{"date", cell->number}});
                } else {
                    cells.push_back(cell->number);
                }
            }
            rows.push_back(std::move(cells));
        }
        out["rows"] = std::move(rows);
    } catch (const Error& error) {
        out["error"] = error.what();
    }
    std::cout << out.dump() << '\n';
    return 0;
}
