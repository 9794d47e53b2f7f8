#include <ostream>

#include "cli/Command.h"
#include "common/TableBytes.h"
#include "import/ColumnLetters.h"

namespace varnello::cli {

namespace {

int runColumnNumber(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: varnello-cli column-number TEXT\n";
        return 2;
    }
    // Column letters are single-byte text in the tables: convert the UTF-8 argument first.
    out << columnLetterToNumber(utf8ToTableBytes(args[0])) << '\n';
    return 0;
}

const CommandRegistration kRegistration{{"column-number", "TEXT",
                                         "print the column number of column letters (C 3, AB 28)",
                                         runColumnNumber}};

}  // namespace

}  // namespace varnello::cli
