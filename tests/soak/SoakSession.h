#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "datastore/packet/TableFiles.h"
#include "shell/Program.h"
#include "shell/Settings.h"
#include "shell/ShellTestSupport.h"
#include "soak/SoakRandom.h"

namespace varnello::soak {

// A broken invariant: the run stops and reports it.
class SoakFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What the last Update Graph of this program run plotted; the Gain view's figures follow it.
struct GraphChoice {
    bool updated = false;
    std::optional<int32_t> amplifier;
    std::optional<std::string> instrument;
};

// One soak run: the real program on a scratch machine folder holding a few workbooks, every
// dialog and message box answered by seams whose answers come from the run's generator.
class SoakSession {
  public:
    explicit SoakSession(uint64_t seed);
    ~SoakSession();
    SoakSession(const SoakSession&) = delete;
    SoakSession& operator=(const SoakSession&) = delete;

    // Creates and shows the program with the seams in place; fails when the start-up fails.
    void startProgram();
    // Closes the window the way the operator does (discarding text that does not convert when
    // the close is refused for it), calls `beforeShutdown`, then shuts the program down, which
    // writes the tables.
    void exitProgram(const std::function<void(DataModule&)>& beforeShutdown);
    bool running() const { return program_ != nullptr; }

    MainWindow& form() { return program_->form(); }
    DataModule& dataModule() { return program_->dataModule(); }

    // Remembers an action for the failure report.
    void note(std::string action);
    const std::deque<std::string>& recentActions() const { return recent_; }

    SoakRandom random;
    testing_support::ScratchMachine machine;
    testing_support::ScratchFolder output{"varnello-soak-out"};
    testing_support::RecordingMessageBoxes messages;  // the program's boxes
    testing_support::RecordingMessageBoxes escaped;   // errors no handler caught
    Settings settings;
    TableFiles files{'.'};
    std::vector<std::filesystem::path> workbooks;
    GraphChoice graphChoice;
    // The lookup boxes' clock (milliseconds): it moves on with each action, never with the wall
    // clock, so that a replay types its letters with the same pauses.
    int64_t clockMs = 0;

  private:
    void writeWorkbooks();

    std::unique_ptr<Program> program_;
    std::deque<std::string> recent_;
};

}  // namespace varnello::soak
