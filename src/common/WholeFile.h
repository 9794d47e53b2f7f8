#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

namespace varnello {

enum class FileRead {
    Done,
    CannotOpen,  // missing, not permitted, or not a regular file
    CannotRead,  // opened, but reading it failed
};

// The bytes of a whole file, read in one go into a buffer that is not zero-filled first.
class FileBytes {
  public:
    std::string_view text() const { return {data_.get(), size_}; }
    std::span<const uint8_t> bytes() const {
        return {reinterpret_cast<const uint8_t*>(data_.get()), size_};
    }
    size_t size() const { return size_; }

  private:
    friend FileBytes readWholeFile(const std::filesystem::path& path, FileRead& status);
    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
};

// Reads the whole of a regular file; status says whether that worked (the bytes are empty when
// it did not). A file that shrinks while it is read cannot be read.
FileBytes readWholeFile(const std::filesystem::path& path, FileRead& status);

}  // namespace varnello
