// What Qt would print on standard error at start-up: about the runtime folder when
// XDG_RUNTIME_DIR is unset (a start as root, or without a login session), for which the program
// provides a private one; and the size-hint notice of the offscreen platform, which it drops.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QPushButton>
#include <QStandardPaths>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/ToolkitStartup.h"
#include "shell/ShellTestSupport.h"

namespace varnello {
namespace {

using testing_support::ScratchFolder;

QStringList* capturedMessages = nullptr;

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (capturedMessages != nullptr) capturedMessages->append(message);
}

// Sets or unsets an environment variable for the life of the object.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

class RuntimeFolder : public testing::Test {
  protected:
    // Where the runtime folder ends, checked to be private; and what Qt said on the way.
    std::string provideAndAskQt(QStringList& messages) {
        provideRuntimeFolder();
        const char* folder = std::getenv("XDG_RUNTIME_DIR");
        EXPECT_NE(folder, nullptr);
        if (folder == nullptr) return {};
        struct stat info {};
        EXPECT_EQ(::lstat(folder, &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, ::getuid());
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        capturedMessages = &messages;
        const QtMessageHandler earlier = qInstallMessageHandler(captureMessage);
        EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString(),
                  folder);
        qInstallMessageHandler(earlier);
        capturedMessages = nullptr;
        return folder;
    }

    // The application exists before the environment changes.
    const bool application = (testing_support::ensureApplication(), true);
    ScratchFolder temp{"varnello-runtime"};
    ScopedVariable tmpdir{"TMPDIR", temp.path().c_str()};
    ScopedVariable runtime{"XDG_RUNTIME_DIR", nullptr};
};

TEST_F(RuntimeFolder, UnsetGivesAPrivateFolderAndQtSaysNothing) {
    QStringList messages;
    const std::string folder = provideAndAskQt(messages);
    EXPECT_EQ(folder, (temp / ("varnello-runtime-" + std::to_string(::getuid()))).string());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();

    // The next start takes the same folder.
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(provideAndAskQt(messages), folder);
}

TEST_F(RuntimeFolder, AFolderOpenToOthersIsPassedOverForAFreshOne) {
    const std::filesystem::path shared = temp / ("varnello-runtime-" + std::to_string(::getuid()));
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 0755);
    QStringList messages;
    const std::string folder = provideAndAskQt(messages);
    EXPECT_NE(folder, shared.string());
    EXPECT_EQ(std::filesystem::path(folder).parent_path(), temp.path());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(RuntimeFolder, ASetFolderIsLeftAlone) {
    const ScopedVariable set("XDG_RUNTIME_DIR", "/run/user/somewhere");
    provideRuntimeFolder();
    EXPECT_STREQ(std::getenv("XDG_RUNTIME_DIR"), "/run/user/somewhere");
}

// A window with a layout gets a minimum size when it shows, which the offscreen platform
// cannot pass on and would say so; other messages still come through.
TEST(ToolkitMessages, TheSizeHintNoticeIsDroppedAndOthersPassOn) {
    testing_support::ensureApplication();
    QStringList messages;
    capturedMessages = &messages;
    const QtMessageHandler earlier = qInstallMessageHandler(captureMessage);
    dropPlatformSizeHintNotices();
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QPushButton(QStringLiteral("OK")));
        window.show();
        QApplication::processEvents();
    }
    qWarning("another message");
    qInstallMessageHandler(earlier);
    capturedMessages = nullptr;
    EXPECT_EQ(messages, QStringList{"another message"});
}

}  // namespace
}  // namespace varnello
