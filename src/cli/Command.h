#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "common/Error.h"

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

// A command's request from its arguments, by `parse` (which gives none for arguments that do
// not fit the usage and throws Error for a value that does not read): none, after printing the
// usage or the error's message on `err`, when the command must end with exit status 2.
template <class Parse>
auto requestOf(const Parse& parse, const std::vector<std::string>& args, const char* usage,
               std::ostream& err) -> decltype(parse(args)) {
    try {
        auto request = parse(args);
        if (!request) err << usage;
        return request;
    } catch (const Error& error) {
        err << error.what() << '\n';
        return {};
    }
}

// Runs varnello-cli with its arguments (without the program name).
int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace varnello::cli
