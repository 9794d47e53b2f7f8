#pragma once

#include <QApplication>
#include <QString>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/MessageBoxes.h"

namespace varnello::testing_support {

// Answers every message box with OK and remembers what it was shown.
class RecordingMessageBoxes : public MessageBoxes {
  public:
    struct Box {
        MessageKind kind;
        QString caption;
        QString text;
    };
    bool show(MessageKind kind, const QString& caption, const QString& text) override {
        boxes.push_back({kind, caption, text});
        return true;
    }
    std::vector<Box> boxes;
};

// A fresh machine folder per test, with the two MassSpec folders that installing creates.
class ScratchMachine {
  public:
    explicit ScratchMachine(const std::string& name)
        : dir(std::filesystem::temp_directory_path() / ("varnello-shell-" + name)) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "MassSpec" / "Varnello");
        std::filesystem::create_directories(dir / "MassSpec" / "Triton");
    }
    ~ScratchMachine() { std::filesystem::remove_all(dir); }
    std::filesystem::path tables() const { return dir / "MassSpec" / "Varnello"; }
    std::filesystem::path dir;
};

inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// One QApplication for the whole test program (offscreen platform).
inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "Varnello.bin";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

}  // namespace varnello::testing_support
