#pragma once

#include <memory>
#include <string>

#include "datastore/packet/TableFiles.h"
#include "shell/MainWindow.h"
#include "shell/Settings.h"

namespace varnello {

class DataModule;

// The program's start-up and shutdown around the message loop.
class Program {
  public:
    explicit Program(ShellContext context);
    ~Program();

    // Creates the main window, then the data module, whose tables read their files. When that
    // fails, shows the "Application Error" box and returns false; the program then ends with
    // exit code 1, no window shown and the settings untouched.
    bool create();

    // Shows the main window and runs the message loop until the window has closed or the
    // session ends (a termination signal, log-off, system shutdown: the close sequence does
    // not run then); then shuts down. Returns the loop's exit code.
    int run();

    MainWindow& form() { return *form_; }
    DataModule& dataModule() { return *dataModule_; }

    // Destroys the data module first (each table changed since it was opened writes itself to
    // its file), telling the operator of every file that could not be written; then the main
    // window.
    void shutdown();

  private:
    ShellContext context_;
    std::unique_ptr<MainWindow> form_;
    std::unique_ptr<DataModule> dataModule_;
};

// What one run of the program works with on this system: table files writing the system
// locale's decimal separator, the settings, and the context that hands them, the machine's
// folders, the program file's name, the message boxes and the regional formats to the windows.
struct ProgramContext {
    ProgramContext(MachinePaths paths, std::string programFileName, MessageBoxes& messages);
    ProgramContext(const ProgramContext&) = delete;
    ProgramContext& operator=(const ProgramContext&) = delete;

    TableFiles tableFiles;
    Settings settings;
    ShellContext context;
};

// The whole program: start-up, message loop, shutdown. Returns the exit code.
int runProgram(int argc, char** argv);

}  // namespace varnello
