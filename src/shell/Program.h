#pragma once

#include <memory>

#include "shell/MainWindow.h"

namespace varnello {

class TdmRaw;

// The program's start-up and shutdown around the message loop.
class Program {
  public:
    explicit Program(ShellContext context);
    ~Program();

    // Creates the main window, then the data module, whose tables read their files. When that
    // fails, shows the "Application Error" box and returns false; the program then ends with
    // exit code 1, no window shown and the settings untouched.
    bool create();

    TForm1& form() { return *form_; }
    TdmRaw& dataModule() { return *dataModule_; }

    // Destroys the data module first (each table changed since it was opened writes itself to
    // its file), telling the operator of every file that could not be written; then the main
    // window.
    void shutdown();

  private:
    ShellContext context_;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<TdmRaw> dataModule_;
};

// The whole program: start-up, message loop, shutdown. Returns the exit code.
int runProgram(int argc, char** argv);

}  // namespace varnello
