/*
 * Reads a file's stamp with stat, which follows symbolic links, and converts its timestamps to
 * nanoseconds. A failed stat gives no stamp.
 */
#include "common/FileStamp.h"

#include <sys/stat.h>

namespace varnello {

namespace {

int64_t nanoseconds(const timespec& time) {
    // Signed 64-bit nanoseconds since 1970 last until about the year 2262.
    return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

std::optional<FileStamp> fileStampOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileStamp{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                     static_cast<uint64_t>(info.st_size), nanoseconds(info.st_mtim),
                     nanoseconds(info.st_ctim)};
}

}  // namespace varnello
