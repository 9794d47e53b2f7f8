/*
 * Implements the import command, which reads the gain rows of one workbook sheet and sends them to
 * exactly one of three places: a new gain table file (--out), an existing gain table file
 * (--merge-into) or the lab database (--merge-into-lab). runImport first parses and checks the
 * arguments. Before it reads any workbook rows it confirms that the input files are readable and
 * refuses an output that would overwrite an input. Rows are read through one WorkbookControl,
 * using the column definitions and the built-in instrument table. The registration at the end
 * attaches runImport to the command name.
 */
#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <system_error>

#include "cli/Command.h"
#include "cli/CommandFiles.h"
#include "cli/CsvReading.h"
#include "cli/InstrumentArgument.h"
#include "cli/LabAccess.h"
#include "common/Error.h"
#include "datastore/BuiltinContents.h"
#include "datastore/DataModule.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/packet/TableFiles.h"
#include "import/GainMerge.h"
#include "import/RowImport.h"
#include "import/WorkbookControl.h"
#include "lab/LabConnection.h"
#include "lab/LabGain.h"
#include "lab/SyncStand.h"
#include "profile/IntegerText.h"
#include "profile/MachinePaths.h"

namespace varnello::cli {

namespace {

namespace fs = std::filesystem;

// Printed to err, with exit status 2, whenever the arguments cannot form a valid import.
const char* const kUsage =
    "usage: varnello-cli import WORKBOOK --instrument ID --from ROW --to ROW|last [--sheet N] "
    "[--definitions FILE] [--date-order dmy|mdy|ymd] (--out FILE | --merge-into FILE | "
    "--merge-into-lab [--lab CONNINFO])\n";

// A row or sheet number, read as the sheet-import dialog reads its row edits.
int32_t parseNumber(const std::string& text, const std::string& message) {
    // parseRowInteger gives no value for text it cannot read, and that case throws the caller's
    // message.
    if (const std::optional<int32_t> value = parseRowInteger(text)) return *value;
    throw Error(message);
}

// The file the column definitions come from: the given one, else the machine folder's when it
// holds any; none for the built-in definitions.
std::optional<fs::path> definitionsSource(const std::optional<fs::path>& given) {
    // A --definitions file is returned without a size check; its readability is checked later by
    // the caller.
    if (given) return given;
    const fs::path path = MachinePaths::installed().tableFolder() / kLogDetailsFile;
    std::error_code error;
    // The error_code overload does not throw, so a missing file and an empty file both fall
    // through to the built-in definitions.
    const auto size = fs::file_size(path, error);
    if (!error && size > 0) return path;
    return std::nullopt;
}

// The column definitions, each ColumnNumber recomputed from its ColumnLetter as the dialog's
// Open step does.
void loadDefinitions(Table& definitions, TableFiles& files, const std::optional<fs::path>& source) {
    if (source) {
        // Only the fields the definitions table declares are read from the file.
        definitions.assign(files.read(*source, definitions.declaredFields()));
    } else {
        definitions.assign(builtinLogDetails());
    }
    // Runs after either source, so file and built-in definitions alike get their numbers from
    // their letters.
    recomputeColumnNumbers(definitions);
    definitions.first();
}

// Exit status 0 on success and 2 on a usage error; other failures leave as thrown Error.
int runImport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // The sheet defaults to "1" when --sheet is not given.
    std::string workbook, instrument, from, to, outFile, mergeInto, sheet = "1";
    std::optional<fs::path> definitionsFile;
    std::optional<std::string> dateOrder, lab;
    bool mergeIntoLab = false;
    // Each value option takes the next argument, and a repeated option keeps its last value:
    // "--from 2 --from 5" gives "5".
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--instrument" && hasValue) {
            instrument = args[++i];
        } else if (arg == "--from" && hasValue) {
            from = args[++i];
        } else if (arg == "--to" && hasValue) {
            to = args[++i];
        } else if (arg == "--sheet" && hasValue) {
            sheet = args[++i];
        } else if (arg == "--definitions" && hasValue) {
            definitionsFile = args[++i];
        } else if (arg == "--date-order" && hasValue) {
            dateOrder = args[++i];
        } else if (arg == "--out" && hasValue) {
            outFile = args[++i];
        } else if (arg == "--merge-into" && hasValue) {
            mergeInto = args[++i];
        } else if (arg == "--merge-into-lab") {
            mergeIntoLab = true;
        } else if (arg == "--lab" && hasValue) {
            lab = args[++i];
        } else if (workbook.empty() && !arg.starts_with("--")) {
            workbook = arg;
        } else {
            // Clearing the workbook is what sends any bad argument to the usage message below: an
            // unknown option, a second positional, or a value option given last with nothing after
            // it.
            workbook.clear();
            break;
        }
    }
    // The bools add as integers: --out together with --merge-into gives 1 + 1 + 0 = 2, which is
    // refused.
    if (!outFile.empty() + !mergeInto.empty() + mergeIntoLab > 1) {
        err << "varnello-cli import: --out, --merge-into and --merge-into-lab exclude each "
               "other: --out writes the imported rows alone, --merge-into merges them into an "
               "existing file, --merge-into-lab into the lab database\n";
        return 2;
    }
    // At most one of the two is set, given the check above; target is empty only for
    // --merge-into-lab.
    const std::string target = outFile.empty() ? mergeInto : outFile;
    // --lab is refused unless the rows go to the lab.
    if (workbook.empty() || instrument.empty() || from.empty() || to.empty() ||
        (target.empty() && !mergeIntoLab) || (lab && !mergeIntoLab)) {
        err << kUsage;
        return 2;
    }

    const csv::CsvOptions csvOptions = csvReading(dateOrder);
    RowImportRequest request;
    request.workbook = workbook;
    // Throws before anything is read when the key has a character the tables cannot hold or is
    // longer than MachineID.
    request.instrument = gainInstrumentKey(instrument);
    request.sheetIndex =
        parseNumber(sheet, formatMessage("'%s' is not a valid integer value", {sheet}));
    request.fromRow = parseNumber(from, "Incorrect value entered for From row");
    const std::optional<fs::path> definitionsPath = definitionsSource(definitionsFile);
    // These checks come before any workbook is opened. With the built-in definitions, an empty
    // path stands in the list of inputs that the target must not overwrite.
    requireReadableFile(workbook, kWorkbookOpenProblem);
    if (definitionsPath) requireReadableFile(*definitionsPath);
    if (!target.empty())
        refuseOutputOverInput(target, {workbook, definitionsPath.value_or(fs::path())});

    WorkbookControl control(csvOptions);
    // For "last" the workbook is read here, and the same control is passed on to the row import
    // below.
    if (to == "last") {
        int16_t fileType = 11;
        control.readWorkbook(request.workbook, fileType);
        control.setSheet(request.sheetIndex);
        request.toRow = findLastRow(control);
        // With --from 2, a last row of 0 gets this message. A last row of 1 passes this check and
        // is refused by the general check after it.
        if (request.toRow < request.fromRow && request.toRow == 0) {
            throw Error(formatMessage("--to last found no data: cell A2 of sheet %s is empty",
                                      {std::to_string(request.sheetIndex)}));
        }
    } else {
        request.toRow = parseNumber(to, "Incorrect value entered for To row");
    }
    // For example, --from 10 --to 5 is refused.
    if (request.toRow < request.fromRow) throw Error("Incorrect values entered for rows to import");

    TableFiles files;
    Table definitions("cdsLogDetails", logDetailsFields());
    loadDefinitions(definitions, files, definitionsPath);
    Table instruments("cdsMassSpecs", massSpecsFields());
    instruments.assign(builtinMassSpecs());
    Table gain("cdsGainData", gainDataFields());
    // --out and --merge-into-lab start from an empty gain table. --merge-into starts from FILE's
    // table, or from an empty one when FILE is absent.
    if (mergeInto.empty()) {
        gain.assign(RecordStore(gainDataFields()));
    } else {
        loadGainTableOrEmpty(gain, files, mergeInto);
    }
    GainMergeCounts counts;
    try {
        // The lab path merges the records read from the workbook and returns before any file is
        // written, so target and the gain table built above are not saved.
        if (mergeIntoLab) {
            const RecordStore records = readImportRecords(request, control, definitions,
                                                          instruments, gain, UndatedRows::Refuse);
            lab::LabConnection connection = openLab(lab);
            counts = lab::mergeIntoLab(connection, records,
                                       {fs::path(workbook).filename().string(), request.sheetIndex},
                                       {{*request.instrument, std::nullopt}});
            out << gainMergeSummary(counts) << "\n";
            return 0;
        }
        if (mergeInto.empty()) {
            // A plain import leaves counts at its defaults; they are not printed for --out.
            importGainRows(request, control, definitions, instruments, gain);
        } else {
            counts = mergeGainRows(request, control, definitions, instruments, gain);
        }
    } catch (const RowImportError& error) {
        // Row errors are turned into an Error whose text includes the row.
        throw Error(error.withRow());
    }
    files.write(gain, target);
    // A replaced table starts afresh with every lab.
    if (mergeInto.empty()) lab::forgetStands(target);
    if (!mergeInto.empty()) out << gainMergeSummary(counts) << "\n";
    return 0;
}

// The synopsis and description shown for the import command, with runImport as its handler.
const CommandRegistration kRegistration{
    {"import",
     "WORKBOOK --instrument ID --from ROW --to ROW|last [--sheet N] [--definitions FILE] "
     "[--date-order dmy|mdy|ymd] (--out FILE | --merge-into FILE | --merge-into-lab [--lab "
     "CONNINFO])",
     "import the gain rows of a workbook (.xls, .xlsx or CSV) and write the gain table to OUT as "
     "Save to file would; or merge them into the gain table file FILE (absent: empty) and print "
     "the counts, refusing a row without a date or time; or merge them into the lab database "
     "(--lab, else VARNELLO_LAB, else libpq's defaults) in one transaction; CSV dates are read in "
     "the regional "
     "short date of the locale environment, or in the --date-order given",
     runImport}};

}  // namespace

}  // namespace varnello::cli
