/*
 * Implements read-workbook. It opens the workbook through WorkbookControl with the CSV options for
 * the chosen date order. It then either lists the sheet names or prints one sheet as tab-separated
 * lines, one per row, up to the last row that holds a value.
 */
#include <charconv>
#include <optional>
#include <ostream>
#include <string>

#include "cli/Command.h"
#include "cli/CommandFiles.h"
#include "cli/CsvReading.h"
#include "common/Error.h"
#include "common/NumberText.h"
#include "import/WorkbookControl.h"

namespace varnello::cli {

namespace {

// Tabs and line breaks inside a text would break the lines and columns of the output.
void writeEscaped(std::ostream& out, const std::string& text) {
    // The backslash is escaped too, so a real tab (printed as \t) stays distinct from a text
    // holding a backslash and a t (printed as \\t).
    for (char c : text) {
        switch (c) {
            case '\\':
                out << "\\\\";
                break;
            case '\t':
                out << "\\t";
                break;
            case '\n':
                out << "\\n";
                break;
            case '\r':
                out << "\\r";
                break;
            default:
                out << c;
                break;
        }
    }
}

int parseSheetNumber(const std::string& text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        throw Error(formatMessage("Not a sheet number: '%s'", {text}));
    }
    return value;
}

int runReadWorkbook(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string file;
    bool listSheets = false;
    int sheet = 0;
    std::optional<std::string> dateOrder;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--sheets") {
            listSheets = true;
        } else if (args[i] == "--sheet" && i + 1 < args.size()) {
            sheet = parseSheetNumber(args[++i]);
        } else if (args[i] == "--date-order" && i + 1 < args.size()) {
            dateOrder = args[++i];
        } else if (file.empty() && !args[i].starts_with("--")) {
            file = args[i];
        } else {
            // Clearing the file makes any unknown or incomplete argument end in the usage below.
            file.clear();
            break;
        }
    }
    if (file.empty()) {
        err << "usage: varnello-cli read-workbook FILE [--sheet N] [--sheets] "
               "[--date-order dmy|mdy|ymd]\n";
        return 2;
    }

    const csv::CsvOptions csvOptions = csvReading(dateOrder);
    requireReadableFile(file, kWorkbookOpenProblem);
    WorkbookControl control(csvOptions);
    int16_t fileType = 11;
    control.readWorkbook(file, fileType);
    if (listSheets) {
        // Sheets are numbered from 1.
        for (int32_t i = 1; i <= control.numSheets(); ++i) {
            out << control.sheetNameByIndex(static_cast<int16_t>(i)) << '\n';
        }
        return 0;
    }
    // Sheet 0 leaves the current sheet as reading left it.
    if (sheet != 0) control.setSheet(sheet);

    const xls::Workbook& book = control.workbook();
    const int32_t lastRow = control.lastValueRow();
    for (int32_t row = 1; row <= lastRow; ++row) {
        const xls::Sheet& current = control.currentSheet();
        const auto r = static_cast<uint32_t>(row - 1);
        uint32_t column = 0;  // 0-based column that the next character of the line is in
        for (const xls::Cell* cell = current.rowBegin(r); cell != current.rowEnd(r); ++cell) {
            // Cells without a value write nothing, and trailing empty cells add no tabs.
            if (!holdsValue(book, *cell)) continue;
            // Tabs pad up to the cell's column, and column is not advanced past a written cell. So
            // cells "a" in column 0 and "c" in column 2 print "a", two tabs, then "c".
            for (; column < cell->col; ++column)
                out << '\t';
            if (cell->kind == xls::CellKind::Number) {
                out << shortestDouble(cell->number);
            } else {
                // cellText takes a 1-based row and column, while the sheet's rows and cells are
                // 0-based.
                writeEscaped(out, control.cellText(row, cell->col + 1));
            }
        }
        out << '\n';
    }
    return 0;
}

const CommandRegistration kRegistration{
    {"read-workbook", "FILE [--sheet N] [--sheets] [--date-order dmy|mdy|ymd]",
     "print a sheet of a workbook (.xls, .xlsx or CSV) as tab-separated lines (\\t, \\n, \\r, "
     "\\\\ escaped), or its sheet names; CSV dates as import reads them",
     runReadWorkbook}};

}  // namespace

}  // namespace varnello::cli
