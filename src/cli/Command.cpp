/*
 * Keeps the registry of varnello-cli commands and dispatches a command line to them. Each command
 * file's static CommandRegistration appends its Command during static initialization. runCli
 * handles help and version itself, runs the command named by the first argument with the remaining
 * arguments, and maps failures to exit codes.
 */
#include "cli/Command.h"

#include <algorithm>
#include <exception>
#include <ostream>

#include "Version.h"

namespace varnello::cli {

namespace {
// A function-local static is built on first use, so registrations made during other files' static
// initialization never reach an unconstructed vector.
std::vector<Command>& registry() {
    static std::vector<Command> all;
    return all;
}

void printHelp(std::ostream& out) {
    out << "Usage: varnello-cli COMMAND [ARGUMENTS]\n\nCommands:\n";
    // Sorting a copy leaves the registry itself in registration order.
    std::vector<Command> sorted = registry();
    std::sort(sorted.begin(), sorted.end(),
              [](const Command& a, const Command& b) { return a.name < b.name; });
    for (const Command& command : sorted) {
        std::string synopsis = command.name + (command.usage.empty() ? "" : " " + command.usage);
        out << "  " << synopsis;
        // Pads each synopsis to 36 characters so the help texts line up; a longer synopsis gets a
        // single blank.
        out << std::string(synopsis.size() < 36 ? 36 - synopsis.size() : 1, ' ');
        out << command.help << '\n';
    }
    out << "  --help                              this list\n";
    out << "  --version                           print the program's version\n";
}
}  // namespace

CommandRegistration::CommandRegistration(Command command) {
    registry().push_back(std::move(command));
}

const std::vector<Command>& commands() {
    return registry();
}

int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // With no arguments the help goes to err with exit 2, as a usage error; when asked for, it
    // goes to out with exit 0.
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        printHelp(args.empty() ? err : out);
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "--version") {
        out << "varnello-cli " VARNELLO_VERSION "\n";
        return 0;
    }
    // The first command with the name runs; an exception escaping it is printed on err and gives
    // exit 1.
    for (const Command& command : registry()) {
        if (command.name != args[0]) continue;
        try {
            return command.run({args.begin() + 1, args.end()}, out, err);
        } catch (const std::exception& error) {
            err << error.what() << '\n';
            return 1;
        }
    }
    err << "varnello-cli: unknown command '" << args[0] << "'; see varnello-cli --help\n";
    return 2;
}

}  // namespace varnello::cli
