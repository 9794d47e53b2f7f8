#include "import/xls/CompoundFile.h"

#include <algorithm>

#include "common/ByteOrder.h"
#include "common/Error.h"

namespace varnello::xls {

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr size_t kHeaderDifatEntries = 109;
constexpr size_t kEntrySize = 128;

[[noreturn]] void damaged(const char* what) {
    throw Error(formatMessage("the compound file is damaged (%s)", {what}));
}

[[noreturn]] void truncated() {
    throw Error("the file is truncated");
}

char16_t asciiUpper(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
}

}  // namespace

bool CompoundFile::hasSignature(std::span<const uint8_t> bytes) {
    return bytes.size() >= sizeof kSignature &&
           std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

CompoundFile::CompoundFile(std::span<const uint8_t> bytes) : bytes_(bytes) {
    if (!hasSignature(bytes))
        throw Error("it is not an OLE2 compound file (an Excel 97 or 95 workbook)");
    if (bytes.size() < 512) truncated();
    const uint8_t* h = bytes.data();
    const uint16_t sectorShift = readU16(h + 0x1E);
    const uint16_t miniShift = readU16(h + 0x20);
    if (sectorShift != 9 && sectorShift != 12) damaged("sector size");
    if (miniShift < 2 || miniShift >= sectorShift) damaged("mini sector size");
    sectorSize_ = 1u << sectorShift;
    miniSectorSize_ = 1u << miniShift;
    const bool version3 = sectorShift == 9;
    // The header takes the first sector (512 bytes; a whole 4096-byte sector in version 4).
    if (bytes.size() <= sectorSize_) truncated();
    sectorCount_ = (bytes.size() - sectorSize_ + sectorSize_ - 1) / sectorSize_;

    const uint32_t fatSectors = readU32(h + 0x2C);
    const uint32_t firstDirectory = readU32(h + 0x30);
    miniCutoff_ = readU32(h + 0x38);
    const uint32_t firstMiniFat = readU32(h + 0x3C);
    const uint32_t miniFatSectors = readU32(h + 0x40);
    uint32_t difatSector = readU32(h + 0x44);
    const uint32_t difatSectors = readU32(h + 0x48);
    if (fatSectors > sectorCount_) damaged("allocation table size");

    // Where the allocation table lies: 109 places in the header, then the DIFAT sectors.
    std::vector<uint32_t> fatPlaces;
    fatPlaces.reserve(fatSectors);
    for (size_t i = 0; i < kHeaderDifatEntries && fatPlaces.size() < fatSectors; ++i) {
        fatPlaces.push_back(readU32(h + 0x4C + 4 * i));
    }
    const size_t perDifat = sectorSize_ / 4 - 1;
    for (uint32_t n = 0; fatPlaces.size() < fatSectors; ++n) {
        if (n >= difatSectors || n >= sectorCount_ || difatSector >= sectorCount_) {
            damaged("allocation table extension");
        }
        const std::span<const uint8_t> s = sector(difatSector);
        if (s.size() < sectorSize_) truncated();
        for (size_t i = 0; i < perDifat && fatPlaces.size() < fatSectors; ++i) {
            fatPlaces.push_back(readU32(s.data() + 4 * i));
        }
        difatSector = readU32(s.data() + 4 * perDifat);
    }
    fat_.reserve(fatPlaces.size() * (sectorSize_ / 4));
    for (uint32_t place : fatPlaces) {
        if (place >= sectorCount_) damaged("allocation table place");
        const std::span<const uint8_t> s = sector(place);
        if (s.size() < sectorSize_) truncated();
        for (size_t i = 0; i < sectorSize_ / 4; ++i)
            fat_.push_back(readU32(s.data() + 4 * i));
    }

    // The directory: a chain of its own length.
    std::vector<uint8_t> directory;
    {
        uint32_t current = firstDirectory;
        size_t steps = 0;
        while (current != kEndOfChain) {
            if (current >= fat_.size() || current >= sectorCount_) damaged("directory chain");
            if (++steps > sectorCount_) damaged("directory chain loops");
            const std::span<const uint8_t> s = sector(current);
            if (s.size() < sectorSize_) truncated();
            directory.insert(directory.end(), s.begin(), s.end());
            current = fat_[current];
        }
    }
    const size_t entryCount = directory.size() / kEntrySize;
    if (entryCount == 0) damaged("no directory");
    entries_.resize(entryCount);
    for (size_t i = 0; i < entryCount; ++i) {
        const uint8_t* e = directory.data() + i * kEntrySize;
        Entry& entry = entries_[i];
        const uint16_t nameBytes = std::min<uint16_t>(readU16(e + 0x40), 64);
        for (size_t c = 0; c + 1 < nameBytes; c += 2) {
            const char16_t ch = readU16(e + c);
            if (ch == 0) break;
            entry.name += ch;
        }
        entry.type = e[0x42];
        entry.left = readU32(e + 0x44);
        entry.right = readU32(e + 0x48);
        entry.child = readU32(e + 0x4C);
        entry.start = readU32(e + 0x74);
        // Version 3 files may leave garbage in the high half of the size.
        entry.size = version3 ? readU32(e + 0x78) : readU64(e + 0x78);
    }
    if (entries_[0].type != 5) damaged("no root entry");

    // The mini stream (the root entry's data) and its allocation table.
    {
        uint32_t current = firstMiniFat;
        size_t steps = 0;
        while (current != kEndOfChain && current != kFreeSector && steps < miniFatSectors) {
            if (current >= fat_.size() || current >= sectorCount_)
                damaged("mini allocation table chain");
            if (++steps > sectorCount_) damaged("mini allocation table loops");
            const std::span<const uint8_t> s = sector(current);
            if (s.size() < sectorSize_) truncated();
            for (size_t i = 0; i < sectorSize_ / 4; ++i)
                miniFat_.push_back(readU32(s.data() + 4 * i));
            current = fat_[current];
        }
    }
    if (entries_[0].size > 0 && entries_[0].start != kEndOfChain) {
        miniStream_ = readRegular(entries_[0].start, entries_[0].size);
    }
}

std::span<const uint8_t> CompoundFile::sector(uint32_t index) const {
    const size_t offset = (static_cast<size_t>(index) + 1) * sectorSize_;
    if (offset >= bytes_.size()) return {};
    return bytes_.subspan(offset, std::min<size_t>(sectorSize_, bytes_.size() - offset));
}

std::vector<uint32_t> CompoundFile::readChain(const std::vector<uint32_t>& table, uint32_t start,
                                              size_t count, const char* what) const {
    std::vector<uint32_t> chain;
    chain.reserve(count);
    uint32_t current = start;
    for (size_t i = 0; i < count; ++i) {
        if (current >= table.size()) damaged(what);
        chain.push_back(current);
        current = table[current];
    }
    return chain;
}

std::vector<uint8_t> CompoundFile::readRegular(uint32_t start, uint64_t size) const {
    // A stream cannot hold more than the sectors of the file.
    if (size > static_cast<uint64_t>(sectorCount_) * sectorSize_) truncated();
    const size_t count = static_cast<size_t>((size + sectorSize_ - 1) / sectorSize_);
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(size));
    for (uint32_t index : readChain(fat_, start, count, "stream chain")) {
        if (index >= sectorCount_) truncated();
        const std::span<const uint8_t> s = sector(index);
        const size_t want = std::min<size_t>(sectorSize_, static_cast<size_t>(size) - out.size());
        if (s.size() < want) truncated();
        out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(want));
    }
    return out;
}

std::vector<uint8_t> CompoundFile::readMini(uint32_t start, uint64_t size) const {
    if (size > miniStream_.size()) damaged("mini stream size");
    const size_t count = static_cast<size_t>((size + miniSectorSize_ - 1) / miniSectorSize_);
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(size));
    for (uint32_t index : readChain(miniFat_, start, count, "mini stream chain")) {
        const size_t offset = static_cast<size_t>(index) * miniSectorSize_;
        const size_t want =
            std::min<size_t>(miniSectorSize_, static_cast<size_t>(size) - out.size());
        if (offset >= miniStream_.size() || miniStream_.size() - offset < want) {
            damaged("mini stream chain");
        }
        out.insert(out.end(), miniStream_.begin() + static_cast<std::ptrdiff_t>(offset),
                   miniStream_.begin() + static_cast<std::ptrdiff_t>(offset + want));
    }
    return out;
}

std::optional<std::vector<uint8_t>> CompoundFile::readStream(std::string_view name) const {
    // The children of the root form a tree through their left and right links.
    std::vector<bool> seen(entries_.size(), false);
    std::vector<uint32_t> pending{entries_[0].child};
    while (!pending.empty()) {
        const uint32_t index = pending.back();
        pending.pop_back();
        if (index == kNoStream || index >= entries_.size() || seen[index]) continue;
        seen[index] = true;
        const Entry& entry = entries_[index];
        pending.push_back(entry.left);
        pending.push_back(entry.right);
        if (entry.type != 2 || entry.name.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i) {
            same = asciiUpper(entry.name[i]) ==
                   asciiUpper(static_cast<char16_t>(static_cast<unsigned char>(name[i])));
        }
        if (!same) continue;
        if (entry.size < miniCutoff_) return readMini(entry.start, entry.size);
        return readRegular(entry.start, entry.size);
    }
    return std::nullopt;
}

}  // namespace varnello::xls
