#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace varnello {

enum class FileRead {
    Done,
    CannotOpen,  // missing, not permitted, or not a regular file
    CannotRead,  // opened, but reading it failed
};

// Opens a regular file for reading without ever waiting on it: the kind of file is checked
// before it is opened and the open does not block, so a FIFO, a folder or a device fails at
// once. Returns the descriptor, or -1 with `problem` (when given) saying why: the system's
// reason ("No such file or directory"), or what kind of file it is ("it is a folder").
int openRegularFile(const std::filesystem::path& path, std::string* problem = nullptr);

// Why openRegularFile cannot open a file, or an empty text when it can.
std::string regularFileProblem(const std::filesystem::path& path);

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
