#pragma once

#include <cstdio>
#include <string>
#include <utility>

namespace varnello::testing_support {

// The output (with its errors) of a shell command, and whether it succeeded.
inline std::pair<bool, std::string> runShell(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {false, out};
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    return {pclose(pipe) == 0, out};
}

}  // namespace varnello::testing_support
