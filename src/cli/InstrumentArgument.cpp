/*
 * Turns an --instrument argument into the bytes the tables hold, throwing an Error instead of
 * changing characters. For the gain table it also rejects a key longer than MachineID's declared
 * size.
 */
#include "cli/InstrumentArgument.h"

#include "common/Error.h"
#include "common/TableBytes.h"
#include "datastore/Schemas.h"

namespace varnello::cli {

std::string instrumentArgumentBytes(const std::string& argument) {
    // No value means the argument has a character outside the tables' code page.
    std::optional<std::string> key = heldTableBytes(argument);
    if (!key) {
        throw Error(formatMessage(
            "--instrument '%s' holds a character that the tables' code page (Windows-1252) "
            "cannot hold",
            {argument}));
    }
    return std::move(*key);
}

std::string gainInstrumentKey(const std::string& argument) {
    std::string key = instrumentArgumentBytes(argument);
    const FieldList fields = gainDataFields();
    // The limit comes from the schema, so changing MachineID's size in gainDataFields changes it.
    // The comparison counts converted bytes: with a size of 10, an 11-byte key is refused.
    const int size = fields[fieldPosition(fields, "MachineID")].size;
    if (key.size() > static_cast<size_t>(size)) {
        throw Error(
            formatMessage("--instrument '%s' is longer than %s characters, the size of "
                          "the gain table's MachineID",
                          {argument, std::to_string(size)}));
    }
    return key;
}

}  // namespace varnello::cli
