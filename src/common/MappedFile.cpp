/*
 * Maps a regular file read-only and private, and lets a reader that moves forward give back the
 * pages it has passed. The descriptor is closed once mapping is done, since the mapping does not
 * need it. released_ records how far pages have already been dropped.
 */
#include "common/MappedFile.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnello {

namespace {
// Pages are dropped in steps of this many bytes, so that dropping costs little per byte read.
constexpr size_t kReleaseStep = size_t{4} << 20;
}  // namespace

MappedFile::MappedFile(const std::filesystem::path& path, FileRead& status) {
    // Set first, so any early return, a failed fstat included, reports CannotOpen.
    status = FileRead::CannotOpen;
    const int fd = openRegularFile(path);
    if (fd < 0) return;
    if (struct stat info{}; ::fstat(fd, &info) == 0) {
        const auto size = static_cast<size_t>(info.st_size);
        // An empty file is not mapped, because mmap rejects length zero. data_ stays null and the
        // text is empty.
        if (size == 0) {
            status = FileRead::Done;
        } else if (void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
                   map != MAP_FAILED) {
            ::madvise(map, size, MADV_SEQUENTIAL);
            data_ = static_cast<const char*>(map);
            size_ = size;
            status = FileRead::Done;
        } else {
            status = FileRead::CannotRead;
        }
    }
    ::close(fd);
}

MappedFile::~MappedFile() {
    if (data_ != nullptr) ::munmap(const_cast<char*>(data_), size_);
}

void MappedFile::releaseBefore(const char* position) {
    if (data_ == nullptr || position < data_ || position > data_ + size_) return;
    static const auto pageSize = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t end = static_cast<size_t>(position - data_) / pageSize * pageSize;
    // Waits until at least 4 MiB of new whole pages lie behind the position, so small advances
    // make no system call.
    if (end < released_ + kReleaseStep) return;
    ::madvise(const_cast<char*>(data_) + released_, end - released_, MADV_DONTNEED);
    released_ = end;
}

}  // namespace varnello
