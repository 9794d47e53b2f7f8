#include <filesystem>
#include <optional>
#include <ostream>
#include <system_error>

#include "cli/Command.h"
#include "common/Error.h"
#include "common/TableBytes.h"
#include "datastore/BuiltinContents.h"
#include "datastore/DataModule.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/packet/TableFiles.h"
#include "import/RowImport.h"
#include "import/WorkbookControl.h"
#include "profile/IntegerText.h"
#include "profile/MachinePaths.h"

namespace varnello::cli {

namespace {

namespace fs = std::filesystem;

const char* const kUsage =
    "usage: varnello-cli import WORKBOOK --instrument ID --from ROW --to ROW|last [--sheet N] "
    "[--definitions FILE] --out FILE\n";

// A row or sheet number, read as the sheet-import dialog reads its row edits.
int32_t parseNumber(const std::string& text, const std::string& message) {
    if (const std::optional<int32_t> value = parseRowInteger(text)) return *value;
    throw Error(message);
}

// The column definitions: the given file, else the machine folder's, else the built-in ones;
// each ColumnNumber recomputed from its ColumnLetter, as the dialog's Open step does.
void loadDefinitions(Table& definitions, TableFiles& files, const std::optional<fs::path>& given) {
    const fs::path path = given.value_or(MachinePaths::installed().tableFolder() / kLogDetailsFile);
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (given || (!error && size > 0)) {
        definitions.assign(files.read(path, definitions.declaredFields()));
    } else {
        definitions.assign(builtinLogDetails());
    }
    recomputeColumnNumbers(definitions);
    definitions.first();
}

int runImport(const std::vector<std::string>& args, std::ostream&, std::ostream& err) {
    std::string workbook, instrument, from, to, out, sheet = "1";
    std::optional<fs::path> definitionsFile;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--instrument" && hasValue) {
            instrument = utf8ToTableBytes(args[++i]);
        } else if (arg == "--from" && hasValue) {
            from = args[++i];
        } else if (arg == "--to" && hasValue) {
            to = args[++i];
        } else if (arg == "--sheet" && hasValue) {
            sheet = args[++i];
        } else if (arg == "--definitions" && hasValue) {
            definitionsFile = args[++i];
        } else if (arg == "--out" && hasValue) {
            out = args[++i];
        } else if (workbook.empty() && !arg.starts_with("--")) {
            workbook = arg;
        } else {
            workbook.clear();
            break;
        }
    }
    if (workbook.empty() || instrument.empty() || from.empty() || to.empty() || out.empty()) {
        err << kUsage;
        return 2;
    }

    RowImportRequest request;
    request.workbook = workbook;
    request.instrument = instrument;
    request.sheetIndex =
        parseNumber(sheet, formatMessage("'%s' is not a valid integer value", {sheet}));
    request.fromRow = parseNumber(from, "Incorrect value entered for From row");
    WorkbookControl control;
    if (to == "last") {
        int16_t fileType = 11;
        control.readWorkbook(request.workbook, fileType);
        control.setSheet(request.sheetIndex);
        request.toRow = findLastRow(control);
    } else {
        request.toRow = parseNumber(to, "Incorrect value entered for To row");
    }
    if (request.toRow < request.fromRow) throw Error("Incorrect values entered for rows to import");

    TableFiles files;
    Table definitions("cdsLogDetails", logDetailsFields());
    loadDefinitions(definitions, files, definitionsFile);
    Table instruments("cdsMassSpecs", massSpecsFields());
    instruments.assign(builtinMassSpecs());
    Table gain("cdsGainData", gainDataFields());
    gain.assign(RecordStore(gainDataFields()));
    importGainRows(request, control, definitions, instruments, gain);
    files.write(gain, out);
    return 0;
}

const CommandRegistration kRegistration{
    {"import",
     "WORKBOOK --instrument ID --from ROW --to ROW|last [--sheet N] [--definitions FILE] "
     "--out FILE",
     "import the gain rows of an .xls workbook and write the gain table to OUT as Save to file "
     "would",
     runImport}};

}  // namespace

}  // namespace varnello::cli
