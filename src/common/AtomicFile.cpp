#include "common/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "common/Error.h"

namespace varnello {

namespace {

// Thrown inside this file when a system call fails; reported as "Cannot create file %s".
struct WriteFailed {};

class FileDescriptorSink : public ByteSink {
  public:
    explicit FileDescriptorSink(int fd) : fd_(fd) {}
    void write(std::string_view bytes) override {
        const char* p = bytes.data();
        size_t left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(fd_, p, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw WriteFailed{};
            }
            p += n;
            left -= static_cast<size_t>(n);
        }
    }

  private:
    int fd_;
};

// A hidden name beside the target; the process id and a counter keep writers apart, and
// creating it exclusively settles any clash with a stale file.
std::filesystem::path temporaryPathBeside(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    return target.parent_path() /
           ("." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
            std::to_string(counter++) + ".tmp");
}

void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;  // the rename is done; this only hastens its way to the disk
    ::fsync(fd);
    ::close(fd);
}

// A folder that is setgid and group-writable is shared by the members of its group (the
// installed machine folder is): a new file there is made group-readable and -writable, so that
// another member can replace it later, whatever the writer's umask. Elsewhere the umask rules.
void letTheSharingGroupWrite(int fd, const std::filesystem::path& folder) {
    struct stat dir {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &dir) != 0) return;
    if ((dir.st_mode & S_ISGID) == 0 || (dir.st_mode & S_IWGRP) == 0) return;
    struct stat file {};
    if (::fstat(fd, &file) != 0) throw WriteFailed{};
    if (::fchmod(fd, (file.st_mode & 07777) | S_IRGRP | S_IWGRP) != 0) throw WriteFailed{};
}

}  // namespace

void replaceFileAtomically(const std::filesystem::path& path,
                           const std::function<void(ByteSink&)>& produce) {
    const Error cannotCreate(formatMessage("Cannot create file %s", {path.string()}));

    std::error_code ec;
    std::filesystem::path target = path;
    if (std::filesystem::is_symlink(path, ec)) {
        target = std::filesystem::weakly_canonical(path, ec);
        if (ec) throw cannotCreate;
    }
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && (!S_ISREG(old.st_mode) || ::access(target.c_str(), W_OK) != 0)) {
        throw cannotCreate;  // a folder, or a file that may not be written
    }

    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = temporaryPathBeside(target);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) throw cannotCreate;

    bool done = false;
    try {
        if (exists) {
            ::fchmod(fd, old.st_mode & 07777);
        } else {
            letTheSharingGroupWrite(fd, target.parent_path());
        }
        FileDescriptorSink sink(fd);
        produce(sink);
        if (::fsync(fd) != 0) throw WriteFailed{};
        const int closed = ::close(fd);
        fd = -1;
        if (closed != 0) throw WriteFailed{};
        if (::rename(temp.c_str(), target.c_str()) != 0) throw WriteFailed{};
        done = true;
    } catch (...) {
        // Every failure, whatever its kind, ends here: the old file stays as it was.
    }
    if (!done) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        throw cannotCreate;
    }
    syncFolder(target.parent_path());
}

}  // namespace varnello
