#pragma once

#include <QString>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <vector>

#include "platform/MessageBoxes.h"
#include "platform/ToolkitStartup.h"
#include "platform/WorkbookFileDialog.h"
#include "shell/Application.h"
#include "support/ScratchFolder.h"

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace varnello::testing_support {

// Answers message boxes (OK unless told otherwise) and remembers what they showed.
// Answers the workbook dialog with the workbook set in advance, or cancels it.
class AnsweringFileDialog : public WorkbookFileDialog {
  public:
    std::optional<WorkbookChoice> choose(QWidget*, const std::string&) override { return answer; }
    std::optional<WorkbookChoice> answer;
};

class RecordingMessageBoxes : public MessageBoxes {
  public:
    struct Box {
        MessageKind kind;
        QString caption;
        QString text;
    };
    bool show(MessageKind kind, const QString& caption, const QString& text) override {
        boxes.push_back({kind, caption, text});
        return answer;
    }
    std::vector<Box> boxes;
    bool answer = true;  // true for OK, false for Cancel
};

// A fresh machine folder per test, with the two MassSpec folders that installing creates.
class ScratchMachine {
  public:
    ScratchMachine() : folder_("varnello-shell"), dir(folder_.path()) {
        std::filesystem::create_directories(tables());
        std::filesystem::create_directories(dir / "MassSpec" / "Triton");
    }
    std::filesystem::path tables() const { return dir / "MassSpec" / "Varnello"; }

  private:
    ScratchFolder folder_;

  public:
    const std::filesystem::path dir;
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

// One application object, the program's own, for the whole test program (offscreen platform).
inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "Varnello.bin";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        provideRuntimeFolder();
        new Application(argc, argv);
    }
}

}  // namespace varnello::testing_support
