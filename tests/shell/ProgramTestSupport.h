#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "datastore/packet/TableFiles.h"
#include "shell/Program.h"
#include "shell/ScratchProgramContext.h"
#include "shell/Settings.h"
#include "shell/ShellTestSupport.h"

namespace varnello::testing_support {

// A program run against a scratch machine folder, with message boxes answered by a recorder.
class ProgramTest : public testing::Test {
  protected:
    ProgramTest() { ensureApplication(); }

    // The program created, its window not yet shown; null when the start-up failed.
    std::unique_ptr<Program> create() {
        auto program = std::make_unique<Program>(
            scratchProgramContext(machine.dir, messages, settings, files));
        if (!program->create()) return nullptr;
        return program;
    }
    std::unique_ptr<Program> start() {
        auto program = create();
        if (program) program->form().show();
        return program;
    }

    ScratchMachine machine;
    RecordingMessageBoxes messages;
    Settings settings;
    TableFiles files{'.'};
};

}  // namespace varnello::testing_support
