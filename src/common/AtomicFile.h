#pragma once

#include <filesystem>
#include <functional>

#include "common/ByteSink.h"

namespace varnello {

// Replaces a file as a whole: `produce` writes the new contents into a temporary file in the
// same folder, which is flushed to the disk and renamed over the old file only when every byte
// was written. Any failure (a missing folder, no permission, a full disk, an exception thrown
// by `produce`) removes the temporary file, leaves the old file as it was and fails with
// "Cannot create file %s". A symbolic link is followed, so the file it names is replaced; the
// new file takes the old one's permission bits. A file new to a setgid, group-writable folder
// (one shared by a group) is made group-readable and -writable.
void replaceFileAtomically(const std::filesystem::path& path,
                           const std::function<void(ByteSink&)>& produce);

}  // namespace varnello
