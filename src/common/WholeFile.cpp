/*
 * Opens and reads regular files through POSIX calls, checking the file's kind with stat before the
 * open and again with fstat on the descriptor. Both regularFileProblem and readWholeFile go
 * through openRegularFile. regularFileProblem opens and closes only to learn the reason.
 * readWholeFile sizes its buffer from fstat and reads until that many bytes have arrived.
 */
#include "common/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace varnello {

namespace {

// Any mode not named above gets the last, general text.
std::string kindOfFile(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISFIFO(mode)) return "it is a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
    if (S_ISSOCK(mode)) return "it is a socket";
    return "it is not a regular file";
}

int failWith(std::string* problem, std::string reason) {
    if (problem != nullptr) *problem = std::move(reason);
    return -1;
}

std::string systemReason(int error) {
    return std::error_code(error, std::generic_category()).message();
}

}  // namespace

int openRegularFile(const std::filesystem::path& path, std::string* problem) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return failWith(problem, systemReason(errno));
    if (!S_ISREG(info.st_mode)) return failWith(problem, kindOfFile(info.st_mode));
    // The path may have been replaced since: O_NONBLOCK keeps even that open from waiting,
    // and the descriptor's own kind is what counts.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return failWith(problem, systemReason(errno));
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = errno;
        ::close(fd);
        // errno is saved because close may change it. When info still shows a regular file, it was
        // fstat that failed, and its reason is given.
        return failWith(problem,
                        S_ISREG(info.st_mode) ? systemReason(error) : kindOfFile(info.st_mode));
    }
    return fd;
}

std::string regularFileProblem(const std::filesystem::path& path) {
    std::string problem;
    const int fd = openRegularFile(path, &problem);
    if (fd >= 0) ::close(fd);
    return problem;
}

FileBytes readWholeFile(const std::filesystem::path& path, FileRead& status) {
    FileBytes file;
    // Starts as CannotOpen, so every early return and a failed fstat leave that status.
    status = FileRead::CannotOpen;
    const int fd = openRegularFile(path);
    if (fd < 0) return file;
    if (struct stat info{}; ::fstat(fd, &info) == 0) {
        const auto size = static_cast<size_t>(info.st_size);
        // The buffer is left uninitialised, so only the first size_ bytes are ever meaningful.
        file.data_ = std::make_unique_for_overwrite<char[]>(size);
        while (file.size_ < size) {
            const ssize_t n = ::read(fd, file.data_.get() + file.size_, size - file.size_);
            // A read cut short by a signal is retried.
            if (n < 0 && errno == EINTR) continue;
            // End of file before the fstat size means the file shrank: the loop stops short and
            // the status becomes CannotRead. A growing file yields only its first size bytes.
            if (n <= 0) break;
            file.size_ += static_cast<size_t>(n);
        }
        status = file.size_ == size ? FileRead::Done : FileRead::CannotRead;
    }
    ::close(fd);
    // A failed read hands back no partial bytes.
    if (status != FileRead::Done) file = FileBytes();
    return file;
}

}  // namespace varnello
