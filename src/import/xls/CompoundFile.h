#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnello::xls {

// A reader of OLE2 compound files (structured storage): the header, the sector allocation
// table with its extension (DIFAT), the mini stream and the directory. Every sector number,
// chain and size read from the file is checked against the file; damaged files fail with an
// Error whose message says what is wrong, never by reading outside the data.
class CompoundFile {
  public:
    // Parses the header, the allocation tables and the directory. The bytes must outlive
    // the object.
    explicit CompoundFile(std::span<const uint8_t> bytes);

    // The contents of a stream directly below the root storage, by name (letter case of
    // A to Z ignored), or nothing when there is none.
    std::optional<std::vector<uint8_t>> readStream(std::string_view name) const;
    // The same bytes without a copy where the stream's sectors follow one another in the file
    // (as writers usually lay a large stream out); otherwise copied into `storage`. The view
    // lives as long as the file's bytes, or as `storage`.
    std::optional<std::span<const uint8_t>> streamBytes(std::string_view name,
                                                        std::vector<uint8_t>& storage) const;

    static bool hasSignature(std::span<const uint8_t> bytes);

  private:
    struct Header;
    struct Entry {
        std::u16string name;
        uint8_t type = 0;  // 1 storage, 2 stream, 5 root
        uint32_t left = 0, right = 0, child = 0;
        uint32_t start = 0;
        uint64_t size = 0;
    };

    // The stream entry of that name directly below the root, or null.
    const Entry* findStream(std::string_view name) const;
    // A regular stream's bytes in place, when its chain is one run of sectors inside the file.
    std::optional<std::span<const uint8_t>> contiguousStream(uint32_t start, uint64_t size) const;
    Header readHeader();
    std::vector<uint32_t> readDifat(const Header& header) const;
    void readFat(const std::vector<uint32_t>& places);
    void readDirectory(const Header& header);
    void readMiniFat(const Header& header);
    // The 32-bit entries of a whole sector of an allocation table.
    void appendTableSector(uint32_t index, std::vector<uint32_t>& table) const;
    std::span<const uint8_t> wholeSector(uint32_t index) const;

    std::vector<uint32_t> readChain(const std::vector<uint32_t>& table, uint32_t start,
                                    size_t count, const char* what) const;
    std::vector<uint8_t> readRegular(uint32_t start, uint64_t size) const;
    std::vector<uint8_t> readMini(uint32_t start, uint64_t size) const;
    std::span<const uint8_t> sector(uint32_t index) const;

    std::span<const uint8_t> bytes_;
    uint32_t sectorSize_ = 512;
    uint32_t miniSectorSize_ = 64;
    uint32_t miniCutoff_ = 4096;
    size_t sectorCount_ = 0;  // sectors that begin inside the file
    std::vector<uint32_t> fat_;
    std::vector<uint32_t> miniFat_;
    std::vector<uint8_t> miniStream_;
    std::vector<Entry> entries_;
};

}  // namespace varnello::xls
