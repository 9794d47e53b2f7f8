/*
 * Answers --help, -h and --version before any window exists. Each option is matched exactly
 * anywhere in the argument list, and an exit code comes back only when one of them was found. The
 * help text names the installed machine folder, taken from MachinePaths at the time of the call.
 */
#include "shell/CommandLine.h"

#include <algorithm>

#include "Version.h"
#include "profile/MachinePaths.h"

namespace varnello {

namespace {

// Each argument is compared whole, so a prefix such as "--hel" or a form such as "--help=x" does
// not match.
bool given(const std::vector<std::string>& args, std::initializer_list<const char*> names) {
    return std::any_of(args.begin(), args.end(), [&](const std::string& arg) {
        return std::find(names.begin(), names.end(), arg) != names.end();
    });
}

}  // namespace

std::optional<int> answerInformationOptions(const std::vector<std::string>& args,
                                            std::ostream& out) {
    // Help is checked first, so when both options are given only the usage is printed.
    if (given(args, {"--help", "-h"})) {
        out << "Usage: varnello [--help] [--version]\n"
               "\n"
               "Opens the Varnello window: the gain history of the Faraday amplifiers of the\n"
               "laboratory's mass spectrometers, kept in the tables of the machine folder\n"
            << MachinePaths::installed().machineDir.string()
            << ".\n"
               "\n"
               "  --help     print this text and exit\n"
               "  --version  print the program's version and exit\n"
               "\n"
               "The toolkit's standard options (such as -platform NAME) are accepted too.\n";
        return 0;
    }
    if (given(args, {"--version"})) {
        // The version macro is a string literal, joined to the surrounding text at compile time.
        out << "varnello " VARNELLO_VERSION "\n";
        return 0;
    }
    // No information option was given, so the caller goes on to open the window.
    return std::nullopt;
}

}  // namespace varnello
