#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace varnello {

// What tells whether a file is still the one seen earlier without reading it: which file it is
// (device and inode), its size, and when its contents and its inode last changed. Writing,
// replacing or truncating the file, or changing its permissions, changes its stamp.
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedNanoseconds = 0;
    int64_t changedNanoseconds = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of a file as it is now; nothing when it cannot be examined.
std::optional<FileStamp> fileStampOf(const std::filesystem::path& path);

}  // namespace varnello
