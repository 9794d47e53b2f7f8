#include "common/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace varnello {

FileBytes readWholeFile(const std::filesystem::path& path, FileRead& status) {
    FileBytes file;
    status = FileRead::CannotOpen;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return file;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const auto size = static_cast<size_t>(info.st_size);
        file.data_ = std::make_unique_for_overwrite<char[]>(size);
        while (file.size_ < size) {
            const ssize_t n = ::read(fd, file.data_.get() + file.size_, size - file.size_);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            file.size_ += static_cast<size_t>(n);
        }
        status = file.size_ == size ? FileRead::Done : FileRead::CannotRead;
    }
    ::close(fd);
    if (status != FileRead::Done) file = FileBytes();
    return file;
}

}  // namespace varnello
