#include "cli/InstrumentArgument.h"

#include "common/Error.h"
#include "common/TableBytes.h"

namespace varnello::cli {

std::string instrumentArgumentBytes(const std::string& argument) {
    std::string key = utf8ToTableBytes(argument);
    if (tableBytesToUtf8(key) != argument) {
        throw Error(formatMessage(
            "--instrument '%s' holds a character that the tables' code page (Windows-1252) "
            "cannot hold",
            {argument}));
    }
    return key;
}

}  // namespace varnello::cli
