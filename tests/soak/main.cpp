// varnello-soak: drives the main window with seeded random operator actions and checks the
// window's invariants after each, and the files the program writes at every exit.
//
//   varnello-soak [--seed S] [--actions N] [--minutes M] [--log]
//
// The same seed and action count replay exactly the same actions. The run stops after N
// actions or M minutes, whichever comes first; a failure prints the seed, the action number
// and the last actions, and exits with 1. --log prints every action as it runs.

#include <QApplication>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "datastore/DataModule.h"
#include "platform/ToolkitStartup.h"
#include "shell/ShellTestSupport.h"
#include "soak/SoakActions.h"
#include "soak/SoakChecks.h"
#include "soak/SoakSession.h"

namespace {

struct Options {
    uint64_t seed = 1;
    std::optional<long long> actions;
    std::optional<double> minutes;
    bool log = false;
};

[[noreturn]] void usage() {
    std::cerr << "usage: varnello-soak [--seed S] [--actions N] [--minutes M] [--log]\n";
    std::exit(2);
}

Options readOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--log") {
            options.log = true;
            continue;
        }
        if (i + 1 >= argc) usage();
        const std::string value = argv[++i];
        try {
            if (name == "--seed") {
                options.seed = std::stoull(value);
            } else if (name == "--actions") {
                options.actions = std::stoll(value);
            } else if (name == "--minutes") {
                options.minutes = std::stod(value);
            } else {
                usage();
            }
        } catch (const std::logic_error&) {
            usage();
        }
    }
    if (!options.actions && !options.minutes) options.actions = 1000;
    return options;
}

void settle() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace varnello::soak;
    const Options options = readOptions(argc, argv);
    varnello::dropPlatformSizeHintNotices();
    varnello::testing_support::ensureApplication();
    // A letter typed on a grid that opens no editor searches the rows, joining letters typed
    // within an interval of the wall clock: with a negative interval every letter searches
    // alone, so that a replay moves to the same rows.
    QApplication::setKeyboardInputInterval(-1);
    const auto start = std::chrono::steady_clock::now();
    const auto timeUp = [&] {
        if (!options.minutes) return false;
        const std::chrono::duration<double, std::ratio<60>> elapsed =
            std::chrono::steady_clock::now() - start;
        return elapsed.count() >= *options.minutes;
    };

    long long done = 0;
    int restarts = 0;
    size_t gainRecords = 0;
    auto session = std::make_unique<SoakSession>(options.seed);
    try {
        session->startProgram();
        checkWindow(*session);
        while ((!options.actions || done < *options.actions) && !timeUp()) {
            ++done;
            if (runRandomAction(*session)) ++restarts;
            if (options.log) std::cout << done << ": " << session->recentActions().back() << '\n';
            settle();
            checkWindow(*session);
        }
        gainRecords = session->dataModule().gainData.recordCount();
        session->note("end of run: File, Exit");
        exitAndCheckFiles(*session);
        checkWindow(*session);
        session->exitProgram([](varnello::DataModule&) {});
    } catch (const std::exception& error) {
        std::cerr << "varnello-soak: FAILED at action " << done << " of seed " << options.seed
                  << ": " << error.what() << "\nThe last actions:\n";
        for (const std::string& action : session->recentActions())
            std::cerr << "  " << action << '\n';
        std::cerr << "Replay: varnello-soak --seed " << options.seed << " --actions " << done
                  << '\n';
        std::_Exit(1);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::cout << "varnello-soak: seed " << options.seed << ", " << done << " actions, " << restarts
              << " restarts, " << gainRecords << " gain records at the end, " << elapsed.count()
              << " s: all invariants held\n";
    session.reset();
    return 0;
}
