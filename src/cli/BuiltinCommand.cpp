/*
 * Registers the "builtin" command, which prints one of four built-in tables as CSV. runBuiltin
 * matches its single argument against a fixed list that pairs each table name with its field-list
 * and contents functions, builds the table from the fields, fills it and prints it.
 */
#include <ostream>

#include "cli/Command.h"
#include "cli/TableCsv.h"
#include "common/Error.h"
#include "datastore/BuiltinContents.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"

namespace varnello::cli {

namespace {

int runBuiltin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    struct Entry {
        const char* name;
        FieldList (*fields)();
        RecordStore (*contents)();
    };
    static constexpr Entry kTables[] = {
        {"LogDetails", logDetailsFields, builtinLogDetails},
        {"GainData", gainDataFields, builtinGainData},
        {"GainDataGraph", gainDataGraphFields, builtinGainDataGraph},
        {"MassSpecs", massSpecsFields, builtinMassSpecs},
    };
    // A wrong argument count returns 2 with usage; an unknown name throws instead.
    if (args.size() != 1) {
        err << "usage: varnello-cli builtin LogDetails|GainData|GainDataGraph|MassSpecs\n";
        return 2;
    }
    for (const Entry& entry : kTables) {
        if (args[0] != entry.name) continue;
        Table table(entry.name, entry.fields());
        // The fields passed at construction shape the table before the contents are assigned.
        table.assign(entry.contents());
        printTableCsv(table, out);
        return 0;
    }
    throw Error(formatMessage(
        "Unknown table '%s'; expected LogDetails, GainData, GainDataGraph or MassSpecs",
        {args[0]}));
}

const CommandRegistration kRegistration{
    {"builtin", "TABLE", "print a table's built-in contents as CSV", runBuiltin}};

}  // namespace

}  // namespace varnello::cli
