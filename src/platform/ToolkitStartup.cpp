#include "platform/ToolkitStartup.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <QtGlobal>
#include <cstdlib>
#include <string>

namespace varnello {

namespace {

// Whether a folder is the user's own and private: a real folder (no link), owned by the user,
// with no access for anyone else.
bool isPrivateFolder(const std::string& folder) {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 0777) == 0700;
}

QtMessageHandler handlerBeforeFilter = nullptr;

void passAllButSizeHintNotices(QtMsgType type, const QMessageLogContext& context,
                               const QString& message) {
    if (type == QtWarningMsg &&
        message == QLatin1String("This plugin does not support propagateSizeHints()")) {
        return;
    }
    handlerBeforeFilter(type, context, message);
}

}  // namespace

void dropPlatformSizeHintNotices() {
    if (handlerBeforeFilter != nullptr) return;
    handlerBeforeFilter = qInstallMessageHandler(passAllButSizeHintNotices);
}

void provideRuntimeFolder() {
    const char* current = std::getenv("XDG_RUNTIME_DIR");
    if (current != nullptr && *current != '\0') return;
    const char* temp = std::getenv("TMPDIR");
    std::string base = temp != nullptr && *temp != '\0' ? temp : "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    // The same folder on every start; should someone else hold that name, one of our own.
    std::string folder = base + "/varnello-runtime-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) == 0) ::chmod(folder.c_str(), 0700);
    if (!isPrivateFolder(folder)) {
        std::string pattern = folder + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) return;  // Qt then makes its own choice
        folder = pattern;
    }
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

}  // namespace varnello
