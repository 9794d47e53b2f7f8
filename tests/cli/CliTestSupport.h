#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/Command.h"

namespace varnello::cli {

// One in-process run of varnello-cli: its exit code and what it printed.
struct CliRun {
    int code;
    std::string out;
    std::string err;
};

inline CliRun run(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int code = runCli(args, out, err);
    return {code, out.str(), err.str()};
}

}  // namespace varnello::cli
