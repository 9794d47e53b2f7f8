#pragma once

#include <QCoreApplication>

namespace varnello::testing_support {

// One application object of type App (QGuiApplication, QApplication) for the whole test
// program, on the offscreen platform. Returns true, so that a fixture can make it in a member
// initialiser ahead of the widgets it holds.
template <typename App>
bool ensureOffscreenApplication() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new App(argc, argv);
    }
    return true;
}

}  // namespace varnello::testing_support
