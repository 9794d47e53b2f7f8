#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

namespace varnello::testing_support {

// Counts the opens of each file in one folder through the kernel's file-system notices, so that
// a test sees every read of a file whichever code makes it.
class FileOpenCounter {
  public:
    explicit FileOpenCounter(const std::filesystem::path& folder)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), IN_OPEN) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FileOpenCounter() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileOpenCounter(const FileOpenCounter&) = delete;
    FileOpenCounter& operator=(const FileOpenCounter&) = delete;

    // False where the system gives no notices; a test skips then.
    bool watching() const { return fd_ >= 0; }

    // The opens so far, by file name.
    const std::map<std::string, int>& opens() {
        alignas(inotify_event) char buffer[4096];
        ssize_t n = 0;
        while (fd_ >= 0 && (n = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (const char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (event->len > 0 && (event->mask & IN_OPEN) != 0) ++opens_[event->name];
                p += sizeof(inotify_event) + event->len;
            }
        }
        return opens_;
    }

  private:
    int fd_;
    std::map<std::string, int> opens_;
};

}  // namespace varnello::testing_support
