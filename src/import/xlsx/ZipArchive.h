#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "import/xlsx/RawInflate.h"
#include "import/xlsx/XlsxReader.h"

struct zip;
struct zip_file;

namespace varnello::xlsx {

// A size as the messages give it: whole megabytes, or bytes below one ("256 MB").
std::string megabytes(uint64_t bytes);

// A zip archive over bytes in memory, read with limits: every part is inflated with a running
// count against the part limit and the archive's total, whatever sizes the archive declares.
class ZipArchive {
  public:
    ZipArchive(std::span<const uint8_t> bytes, const XlsxLimits& limits);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Whether the archive holds a part of that name (names compare without regard to case).
    bool has(std::string_view name) const { return entryOf(name).has_value(); }
    // The entry that holds a part, the same for every spelling of its name; none when missing.
    std::optional<uint64_t> entryOf(std::string_view name) const;

    // A part opened for reading in pieces.
    class Part {
      public:
        ~Part();
        Part(const Part&) = delete;
        Part& operator=(const Part&) = delete;
        // Reads up to `room` bytes; 0 at the end of the part.
        size_t read(char* out, size_t room);
        // The size the archive declares (not trusted beyond choosing a buffer).
        uint64_t declaredSize() const { return declared_; }

      private:
        friend class ZipArchive;
        Part(ZipArchive& archive, zip_file* file, std::unique_ptr<RawInflate> inflate,
             std::string name, uint64_t declared, uint64_t limit);
        ZipArchive& archive_;
        zip_file* file_;
        std::unique_ptr<RawInflate> inflate_;  // for deflated entries, read raw
        std::string name_;
        uint64_t declared_;
        uint64_t limit_;
        uint64_t read_ = 0;
    };

    // Opens a part; fails when it is missing, encrypted or declares more than `limit` bytes.
    std::unique_ptr<Part> open(std::string_view name, uint64_t limit);
    // The whole of a part, at most `limit` bytes.
    std::string readAll(std::string_view name, uint64_t limit);

  private:
    void count(size_t bytes);

    zip* archive_ = nullptr;
    XlsxLimits limits_;
    // Entries by their names in lower case, the first of each name: libzip's own look-up
    // without regard to case goes through every entry.
    std::unordered_map<std::string, uint64_t> entries_;
    uint64_t total_ = 0;
};

}  // namespace varnello::xlsx
