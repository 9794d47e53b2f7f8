#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace varnello::cli {

// A command of varnello-cli. Each command file registers one with a static
// CommandRegistration; main dispatches on the first argument.
struct Command {
    std::string name;
    std::string usage;  // arguments after the name, e.g. "TABLE"
    std::string help;   // one line
    // Runs with the arguments after the name; returns the exit code. Errors thrown as
    // exceptions are printed on standard error and give exit code 1.
    int (*run)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

struct CommandRegistration {
    explicit CommandRegistration(Command command);
};

const std::vector<Command>& commands();

// Runs varnello-cli with its arguments (without the program name).
int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace varnello::cli
