#pragma once

#include <filesystem>

#include "shell/MainWindow.h"

namespace varnello::testing_support {

// What a program run against a scratch machine folder is given: its folder, the program's
// file name, and the message boxes, settings and table files of the test.
inline ShellContext scratchProgramContext(const std::filesystem::path& machineDir,
                                          MessageBoxes& messages, Settings& settings,
                                          TableFiles& files) {
    ShellContext context;
    context.paths = MachinePaths{machineDir};
    context.programFileName = "Varnello.bin";
    context.messages = &messages;
    context.settings = &settings;
    context.tableFiles = &files;
    return context;
}

}  // namespace varnello::testing_support
