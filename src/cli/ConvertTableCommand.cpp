/*
 * The convert-table command reads a table file, with whatever fields it holds, into a Table
 * without declared fields and writes it to the output path. It refuses when the output is the
 * input file under any name.
 */
#include <ostream>

#include "cli/Command.h"
#include "cli/CommandFiles.h"
#include "datastore/Table.h"
#include "datastore/packet/TableFiles.h"

namespace varnello::cli {

namespace {

int runConvertTable(const std::vector<std::string>& args, std::ostream&, std::ostream& err) {
    if (args.size() != 2) {
        err << "usage: varnello-cli convert-table IN OUT\n";
        return 2;
    }
    requireReadableFile(args[0]);
    // This runs before anything is written, because writing over the input would destroy it.
    refuseOutputOverInput(args[1], {args[0]});
    TableFiles files;
    Table table("table", {});
    table.assign(files.read(args[0]));
    files.write(table, args[1]);
    return 0;
}

const CommandRegistration kRegistration{{"convert-table", "IN OUT",
                                         "read an XML or binary table file and write it as XML",
                                         runConvertTable}};

}  // namespace

}  // namespace varnello::cli
