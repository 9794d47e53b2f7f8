#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "common/ReleasableText.h"
#include "common/WholeFile.h"

namespace varnello {

// A whole regular file mapped read-only into memory, so that its bytes are not copied and the
// pages a reader has passed can be dropped: reading a large file then holds a window of it
// rather than all of it. The file must not be cut short while it is mapped.
class MappedFile : public ReleasableText {
  public:
    // Maps the file; status says whether that worked (the text is empty when it did not).
    MappedFile(const std::filesystem::path& path, FileRead& status);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::string_view text() const { return {data_, size_}; }
    size_t size() const { return size_; }

    // Drops the whole pages before `position` (a pointer into text()) from memory.
    void releaseBefore(const char* position) override;

  private:
    const char* data_ = nullptr;
    size_t size_ = 0;
    size_t released_ = 0;  // bytes at the start already dropped
};

}  // namespace varnello
