/*
 * Sets up the program from the command line to exit. It answers information options, starts the
 * toolkit and builds the shared context. It then creates the main window and the data module, runs
 * the event loop and, on shutdown, closes the tables, listing any failures in a warning box. An
 * atexit handler also closes the tables when the process ends through exit() without a shutdown.
 */
#include "shell/Program.h"

#include <cxxabi.h>

#include <QFileInfo>
#include <QLocale>
#include <cstdlib>
#include <iostream>
#include <typeinfo>
#include <utility>

#include "datastore/DataModule.h"
#include "datastore/packet/TableFiles.h"
#include "platform/MessageBoxes.h"
#include "platform/RegionalSettings.h"
#include "platform/SessionEnd.h"
#include "platform/TableText.h"
#include "platform/ToolkitStartup.h"
#include "shell/Application.h"
#include "shell/CommandLine.h"
#include "shell/ErrorText.h"
#include "shell/Settings.h"

namespace varnello {

namespace {

// The error's class name without its namespace, for the "Application Error" text.
std::string errorKind(const std::exception& error) {
    // typeid on a reference gives the dynamic class. When demangling fails the mangled name is
    // used. The text after the last "::" is kept, so "a::b::C" gives "C".
    const char* mangled = typeid(error).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : mangled;
    std::free(demangled);
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace

namespace {

// Null when there is no application object or it is not an Application, so callers skip setting
// the message boxes.
Application* guardedApplication() {
    return qobject_cast<Application*>(QCoreApplication::instance());
}

// The data module of the running program until its shutdown. When the process ends through
// exit() without a shutdown (the toolkit does that when the display connection breaks at
// log-off), the changed tables still write themselves.
DataModule* dataModuleAtExit = nullptr;

void closeTablesAtExit() {
    if (dataModuleAtExit == nullptr) return;
    // The pointer is cleared before closing, so a second call does nothing. Failures go to
    // standard error because no window is left to show them.
    DataModule* dataModule = std::exchange(dataModuleAtExit, nullptr);
    for (const std::string& failure : dataModule->closeTables()) {
        std::cerr << withFullStop(failure) << '\n';
    }
}

void watchForExit(DataModule* dataModule) {
    // The static makes registration happen once however often this is called. If std::atexit
    // fails, no data module is watched.
    static const bool registered = std::atexit(closeTablesAtExit) == 0;
    if (registered) dataModuleAtExit = dataModule;
}

}  // namespace

Program::Program(ShellContext context) : context_(std::move(context)) {
    if (Application* app = guardedApplication()) app->setMessageBoxes(context_.messages);
}

Program::~Program() {
    // After run() both are already reset, so the tables are not closed twice.
    if (dataModule_ || form_) shutdown();
    if (Application* app = guardedApplication()) app->setMessageBoxes(nullptr);
}

bool Program::create() {
    form_ = std::make_unique<MainWindow>(context_);
    try {
        dataModule_ = std::make_unique<DataModule>(context_.paths.tableFolder(),
                                                   context_.tableFiles, context_.tableFiles);
    } catch (const std::exception& error) {
        context_.messages->show(MessageKind::Error, QStringLiteral("Application Error"),
                                fromCoreText(applicationErrorText(
                                    errorKind(error), context_.programFileName, error.what())));
        form_.reset();
        return false;
    }
    dataModule_->setRegionalFormats(context_.regionalFormats);
    form_->bindDataModule(dataModule_.get());
    watchForExit(dataModule_.get());
    return true;
}

int Program::run() {
    SessionEndWatcher sessionEnd;
    // A session ending quits the event loop with code 0, so run() still reaches shutdown() and the
    // tables are written.
    QObject::connect(&sessionEnd, &SessionEndWatcher::sessionEnding,
                     [] { QCoreApplication::exit(0); });
    form_->show();
    const int code = QCoreApplication::exec();
    shutdown();
    return code;
}

void Program::shutdown() {
    // Unwatching first keeps the exit handler from closing these tables again.
    if (dataModuleAtExit == dataModule_.get()) dataModuleAtExit = nullptr;
    if (dataModule_) {
        const std::vector<std::string> failures = dataModule_->closeTables();
        if (!failures.empty()) {
            QString text = QStringLiteral("These changes could not be saved:");
            for (const std::string& failure : failures) {
                text += QStringLiteral("\n") + fromCoreText(withFullStop(failure));
            }
            context_.messages->show(MessageKind::Warning, QStringLiteral("Warning"), text);
        }
        // The views are unbound before the data module is destroyed, so the window holds no
        // pointer to freed tables.
        if (form_) form_->bindDataModule(nullptr);
        dataModule_.reset();
    }
    form_.reset();
}

ProgramContext::ProgramContext(MachinePaths paths, std::string programFileName,
                               MessageBoxes& messages)
    : tableFiles(tableFileDecimalSeparator(QLocale::system())) {
    context.paths = std::move(paths);
    context.programFileName = std::move(programFileName);
    context.messages = &messages;
    context.settings = &settings;
    context.tableFiles = &tableFiles;
    context.regionalFormats = systemRegionalFormats();
}

int runProgram(int argc, char** argv) {
    // Information options are answered before the toolkit starts, and their exit code is returned.
    if (const auto code = answerInformationOptions({argv + 1, argv + argc}, std::cout)) {
        return *code;
    }
    provideRuntimeFolder();
    dropPlatformSizeHintNotices();
    Application app(argc, argv);
    QtMessageBoxes messages;
    const ProgramContext run(
        MachinePaths::installed(),
        toCoreText(QFileInfo(QCoreApplication::applicationFilePath()).fileName()), messages);

    Program program(run.context);
    // A failed create() returns 1 without running the event loop.
    if (!program.create()) return 1;
    return program.run();
}

}  // namespace varnello
