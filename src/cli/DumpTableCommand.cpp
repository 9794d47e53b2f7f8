/*
 * The dump-table command reads any table file and prints it as CSV on out. It prints the records,
 * the versions or the change log, chosen by at most one flag.
 */
#include <ostream>

#include "cli/Command.h"
#include "cli/CommandFiles.h"
#include "cli/TableCsv.h"
#include "datastore/Table.h"
#include "datastore/packet/TableFiles.h"

namespace varnello::cli {

namespace {

int runDumpTable(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string file;
    bool versions = false;
    bool log = false;
    // Flags may repeat. Any argument after the file, or any unknown option, clears the file and
    // stops the scan, so it ends in the usage message.
    for (const std::string& arg : args) {
        if (arg == "--versions") {
            versions = true;
        } else if (arg == "--log") {
            log = true;
        } else if (file.empty() && !arg.starts_with("--")) {
            file = arg;
        } else {
            file.clear();
            break;
        }
    }
    // --versions and --log together are refused, since only one view is printed.
    if (file.empty() || (versions && log)) {
        err << "usage: varnello-cli dump-table [--versions | --log] FILE\n";
        return 2;
    }
    requireReadableFile(file);
    TableFiles files;
    // The file is read without declared fields, so the store keeps every field it has.
    RecordStore store = files.read(file);
    if (versions) {
        printVersionsCsv(store, out);
    } else if (log) {
        printChangeLog(store, out);
    } else {
        // A table with no declared fields takes the file's own fields as they stand.
        Table table("table", {});
        table.assign(std::move(store));
        printTableCsv(table, out);
    }
    return 0;
}

const CommandRegistration kRegistration{
    {"dump-table", "[--versions|--log] FILE",
     "print a table file's records (or versions, or change log) as CSV", runDumpTable}};

}  // namespace

}  // namespace varnello::cli
