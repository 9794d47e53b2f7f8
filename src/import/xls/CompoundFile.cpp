/*
 * Parses an OLE2 compound file held in memory and hands out its streams by name. The constructor
 * runs in a fixed order, since each step needs the one before: the header sets the sector sizes,
 * the DIFAT lists where the allocation table lies, the table lets the directory and mini
 * allocation table chains be followed, and the root entry's chain gives the mini stream. Later
 * reads choose the mini stream or regular sectors by comparing the stream's size with the header's
 * cutoff, and walk chains through readChain, which checks every link. Damage ends in an Error
 * built by damaged or truncated, naming what was expected and what was found.
 */
#include "import/xls/CompoundFile.h"

#include <algorithm>
#include <string>

#include "common/ByteOrder.h"
#include "common/Error.h"

namespace varnello::xls {

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Reserved link values: kFreeSector and kEndOfChain end chain walks, and kNoStream marks a missing
// link in the directory tree.
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr size_t kHeaderDifatEntries = 109;
constexpr size_t kEntrySize = 128;
constexpr size_t kHeaderSize = 512;

// Messages say what was expected and what was found.
[[noreturn]] void damaged(std::string_view what, std::string_view expected,
                          std::string_view found) {
    throw Error(formatMessage("the compound file is damaged (%s: %s expected, %s found)",
                              {what, expected, found}));
}

[[noreturn]] void truncated(std::string_view what, std::string_view expected,
                            std::string_view found) {
    throw Error(formatMessage("the file is truncated (%s: %s expected, %s found)",
                              {what, expected, found}));
}

std::string number(uint64_t value) {
    return std::to_string(value);
}

// Folds only a to z, so names compare case-blind for ASCII letters and exactly for every other
// unit.
char16_t asciiUpper(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
}

}  // namespace

// The fields of the header that locate everything else.
struct CompoundFile::Header {
    bool version3 = true;  // 512-byte sectors
    uint32_t fatSectors = 0;
    uint32_t firstDirectory = 0;
    uint32_t firstMiniFat = 0;
    uint32_t miniFatSectors = 0;
    uint32_t firstDifat = 0;
    uint32_t difatSectors = 0;
};

// Only the eight signature bytes are compared, and a shorter input returns false before anything
// is read.
bool CompoundFile::hasSignature(std::span<const uint8_t> bytes) {
    return bytes.size() >= sizeof kSignature &&
           std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

CompoundFile::CompoundFile(std::span<const uint8_t> bytes) : bytes_(bytes) {
    const Header header = readHeader();
    readFat(readDifat(header));
    readDirectory(header);
    readMiniFat(header);
    // The mini stream is the root entry's data.
    if (entries_[0].size > 0 && entries_[0].start != kEndOfChain) {
        // entries_[0] exists and is the root here, because readDirectory throws otherwise; an
        // empty root leaves miniStream_ empty, so a later mini read of nonzero size fails its size
        // check.
        miniStream_ = readRegular(entries_[0].start, entries_[0].size);
    }
}

CompoundFile::Header CompoundFile::readHeader() {
    // The signature is tested before the size so that a file of another kind gets this message and
    // not a truncation message.
    if (!hasSignature(bytes_))
        throw Error("it is not an OLE2 compound file (an Excel 97 or 95 workbook)");
    if (bytes_.size() < kHeaderSize) {
        truncated("file size", "at least 512 bytes", number(bytes_.size()));
    }
    const uint8_t* h = bytes_.data();
    // Both values are shifts of a power of two: 9 gives 512-byte sectors and 12 gives 4096, and a
    // mini shift of 6 gives 64-byte mini sectors.
    const uint16_t sectorShift = readU16(h + 0x1E);
    const uint16_t miniShift = readU16(h + 0x20);
    if (sectorShift != 9 && sectorShift != 12) {
        damaged("sector shift", "9 or 12", number(sectorShift));
    }
    // The mini sector must be smaller than a sector; with a sector shift of 9 the mini shift may
    // be 2 to 8.
    if (miniShift < 2 || miniShift >= sectorShift) {
        damaged("mini sector shift", "2 to " + number(sectorShift - 1u), number(miniShift));
    }
    sectorSize_ = 1u << sectorShift;
    miniSectorSize_ = 1u << miniShift;
    // The header takes the first sector (512 bytes; a whole 4096-byte sector in version 4).
    if (bytes_.size() <= sectorSize_) {
        truncated("file size", "more than " + number(sectorSize_) + " bytes",
                  number(bytes_.size()));
    }
    // Rounds up over the bytes after the header sector, so a partial last sector counts: 1537
    // bytes with 512-byte sectors gives (1025 + 511) / 512 = 3 sectors.
    sectorCount_ = (bytes_.size() - sectorSize_ + sectorSize_ - 1) / sectorSize_;

    Header header;
    header.version3 = sectorShift == 9;
    header.fatSectors = readU32(h + 0x2C);
    header.firstDirectory = readU32(h + 0x30);
    // Streams smaller than miniCutoff_ are read from the mini stream; see readStream.
    miniCutoff_ = readU32(h + 0x38);
    header.firstMiniFat = readU32(h + 0x3C);
    header.miniFatSectors = readU32(h + 0x40);
    header.firstDifat = readU32(h + 0x44);
    header.difatSectors = readU32(h + 0x48);
    // Every table sector has to be a sector of the file, so a larger count can only come from a
    // damaged header.
    if (header.fatSectors > sectorCount_) {
        damaged("allocation table sectors", "at most " + number(sectorCount_),
                number(header.fatSectors));
    }
    return header;
}

std::span<const uint8_t> CompoundFile::wholeSector(uint32_t index) const {
    // sector returns a short view only for a partial last sector, or an empty one past the end;
    // tables and directory need whole sectors, so either case fails here as truncation.
    const std::span<const uint8_t> s = sector(index);
    if (s.size() < sectorSize_) {
        truncated("sector " + number(index), number(sectorSize_) + " bytes", number(s.size()));
    }
    return s;
}

std::vector<uint32_t> CompoundFile::readDifat(const Header& header) const {
    // Where the allocation table lies: 109 places in the header, then the DIFAT sectors.
    std::vector<uint32_t> places;
    places.reserve(header.fatSectors);
    const uint8_t* h = bytes_.data();
    for (size_t i = 0; i < kHeaderDifatEntries && places.size() < header.fatSectors; ++i) {
        places.push_back(readU32(h + 0x4C + 4 * i));
    }
    // Each DIFAT sector holds sectorSize_/4 - 1 places, and its last four bytes give the next
    // DIFAT sector: 127 places for 512-byte sectors.
    const size_t perDifat = sectorSize_ / 4 - 1;
    uint32_t current = header.firstDifat;
    for (uint32_t n = 0; places.size() < header.fatSectors; ++n) {
        // Bounding n by the declared DIFAT count and by the file's sectors stops a looping DIFAT
        // chain.
        if (n >= header.difatSectors || n >= sectorCount_) {
            damaged("allocation table extension", number(header.difatSectors) + " sectors",
                    "more needed");
        }
        if (current >= sectorCount_) {
            damaged("allocation table extension", "a sector below " + number(sectorCount_),
                    number(current));
        }
        const std::span<const uint8_t> s = wholeSector(current);
        for (size_t i = 0; i < perDifat && places.size() < header.fatSectors; ++i) {
            places.push_back(readU32(s.data() + 4 * i));
        }
        current = readU32(s.data() + 4 * perDifat);
    }
    return places;
}

void CompoundFile::appendTableSector(uint32_t index, std::vector<uint32_t>& table) const {
    const std::span<const uint8_t> s = wholeSector(index);
    // A 512-byte sector adds 128 entries, so fat_ grows by that much per table sector and may
    // cover more sector numbers than the file holds.
    for (size_t i = 0; i < sectorSize_ / 4; ++i)
        table.push_back(readU32(s.data() + 4 * i));
}

// fat_ maps each sector number to the next sector of its chain; places arrive in table order, so
// entry k of fat_ belongs to sector k.
void CompoundFile::readFat(const std::vector<uint32_t>& places) {
    fat_.reserve(places.size() * (sectorSize_ / 4));
    for (uint32_t place : places) {
        if (place >= sectorCount_) {
            damaged("allocation table place", "a sector below " + number(sectorCount_),
                    number(place));
        }
        appendTableSector(place, fat_);
    }
}

void CompoundFile::readDirectory(const Header& header) {
    // A chain of its own length.
    std::vector<uint8_t> directory;
    uint32_t current = header.firstDirectory;
    size_t steps = 0;
    while (current != kEndOfChain) {
        // A link must index both the table and a sector of the file, so the smaller of the two
        // bounds applies.
        const size_t limit = std::min(fat_.size(), sectorCount_);
        if (current >= limit) {
            damaged("directory chain", "a sector below " + number(limit), number(current));
        }
        // Visiting more sectors than the file holds is only possible through a cycle, so the walk
        // stops there.
        if (++steps > sectorCount_) {
            damaged("directory chain", "an end within " + number(sectorCount_) + " sectors",
                    "a loop");
        }
        const std::span<const uint8_t> s = wholeSector(current);
        directory.insert(directory.end(), s.begin(), s.end());
        current = fat_[current];
    }
    // Bytes short of a whole 128-byte entry are dropped; a 512-byte sector yields four entries.
    const size_t entryCount = directory.size() / kEntrySize;
    if (entryCount == 0) damaged("directory", "at least one entry", "none");
    entries_.resize(entryCount);
    for (size_t i = 0; i < entryCount; ++i) {
        const uint8_t* e = directory.data() + i * kEntrySize;
        Entry& entry = entries_[i];
        // The stored name length is in bytes, capped at the 64-byte field; UTF-16 units are read
        // in pairs and stop at the first zero unit.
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
        entry.size = header.version3 ? readU32(e + 0x78) : readU64(e + 0x78);
    }
    // findStream starts from entry 0's child link and the mini stream is entry 0's data, so entry
    // 0 must be the root.
    if (entries_[0].type != 5) {
        damaged("first directory entry", "the root (type 5)", "type " + number(entries_[0].type));
    }
}

void CompoundFile::readMiniFat(const Header& header) {
    uint32_t current = header.firstMiniFat;
    size_t steps = 0;
    // Stops at either marker or after the header's mini table sector count, whichever comes first;
    // with no mini table miniFat_ stays empty.
    while (current != kEndOfChain && current != kFreeSector && steps < header.miniFatSectors) {
        const size_t limit = std::min(fat_.size(), sectorCount_);
        if (current >= limit) {
            damaged("mini allocation table chain", "a sector below " + number(limit),
                    number(current));
        }
        if (++steps > sectorCount_) {
            damaged("mini allocation table chain",
                    "an end within " + number(sectorCount_) + " sectors", "a loop");
        }
        appendTableSector(current, miniFat_);
        current = fat_[current];
    }
}

std::span<const uint8_t> CompoundFile::sector(uint32_t index) const {
    // Sector 0 begins right after the header sector, hence index + 1: with 512-byte sectors sector
    // 3 begins at byte 2048. Past the end the view is empty, and the last sector may be short.
    const size_t offset = (static_cast<size_t>(index) + 1) * sectorSize_;
    if (offset >= bytes_.size()) return {};
    return bytes_.subspan(offset, std::min<size_t>(sectorSize_, bytes_.size() - offset));
}

std::vector<uint32_t> CompoundFile::readChain(const std::vector<uint32_t>& table, uint32_t start,
                                              size_t count, const char* what) const {
    // Follows exactly count links, so even a looping chain ends; an end marker too early or a link
    // outside the table fails with the chain's name.
    std::vector<uint32_t> chain;
    chain.reserve(count);
    uint32_t current = start;
    for (size_t i = 0; i < count; ++i) {
        if (current == kEndOfChain) {
            damaged(what, number(count) + " sectors", "its end after " + number(i));
        }
        if (current >= table.size()) {
            damaged(what, "a sector below " + number(table.size()), number(current));
        }
        chain.push_back(current);
        current = table[current];
    }
    return chain;
}

std::vector<uint8_t> CompoundFile::readRegular(uint32_t start, uint64_t size) const {
    // A stream cannot hold more than the sectors of the file.
    const uint64_t most = static_cast<uint64_t>(sectorCount_) * sectorSize_;
    if (size > most) truncated("stream size", "at most " + number(most) + " bytes", number(size));
    // Rounded up: 5000 bytes in 512-byte sectors take 10 sectors, the last one giving 5000 - 4608
    // = 392 bytes.
    const size_t count = static_cast<size_t>((size + sectorSize_ - 1) / sectorSize_);
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(size));
    for (uint32_t index : readChain(fat_, start, count, "stream chain")) {
        const std::span<const uint8_t> s = sector(index);
        // Only the bytes still needed are taken from the final sector, so its unused tail never
        // reaches the stream.
        const size_t want = std::min<size_t>(sectorSize_, static_cast<size_t>(size) - out.size());
        if (s.size() < want) {
            truncated("sector " + number(index), number(want) + " bytes", number(s.size()));
        }
        out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(want));
    }
    return out;
}

std::vector<uint8_t> CompoundFile::readMini(uint32_t start, uint64_t size) const {
    // A stream kept in the mini stream cannot be larger than it, and this bound also limits the
    // reserve below.
    if (size > miniStream_.size()) {
        damaged("mini stream size", "at most " + number(miniStream_.size()) + " bytes",
                number(size));
    }
    const size_t count = static_cast<size_t>((size + miniSectorSize_ - 1) / miniSectorSize_);
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(size));
    for (uint32_t index : readChain(miniFat_, start, count, "mini stream chain")) {
        // Mini sectors are numbered from the start of the mini stream: with 64-byte mini sectors,
        // index 3 begins at byte 192.
        const size_t offset = static_cast<size_t>(index) * miniSectorSize_;
        const size_t want =
            std::min<size_t>(miniSectorSize_, static_cast<size_t>(size) - out.size());
        if (offset >= miniStream_.size() || miniStream_.size() - offset < want) {
            damaged("mini stream chain", "a sector inside the mini stream",
                    "mini sector " + number(index));
        }
        out.insert(out.end(), miniStream_.begin() + static_cast<std::ptrdiff_t>(offset),
                   miniStream_.begin() + static_cast<std::ptrdiff_t>(offset + want));
    }
    return out;
}

const CompoundFile::Entry* CompoundFile::findStream(std::string_view name) const {
    // The children of the root form a tree through their left and right links.
    std::vector<bool> seen(entries_.size(), false);
    // Only the root's child tree is walked; the child links of storages are never followed, so
    // only streams directly below the root are found.
    std::vector<uint32_t> pending{entries_[0].child};
    while (!pending.empty()) {
        const uint32_t index = pending.back();
        pending.pop_back();
        // seen stops an entry from being visited twice when links form a cycle; kNoStream and
        // links outside the directory are skipped.
        if (index == kNoStream || index >= entries_.size() || seen[index]) continue;
        seen[index] = true;
        const Entry& entry = entries_[index];
        pending.push_back(entry.left);
        pending.push_back(entry.right);
        // Storages are still walked for their left and right links but never match, and names of
        // another length cannot match.
        if (entry.type != 2 || entry.name.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i) {
            same = asciiUpper(entry.name[i]) ==
                   asciiUpper(static_cast<char16_t>(static_cast<unsigned char>(name[i])));
        }
        if (same) return &entry;
    }
    return nullptr;
}

std::optional<std::vector<uint8_t>> CompoundFile::readStream(std::string_view name) const {
    const Entry* entry = findStream(name);
    if (entry == nullptr) return std::nullopt;
    // The cutoff decides where the data lies: with a cutoff of 4096, a 4095-byte stream is read
    // from the mini stream and a 4096-byte one from regular sectors.
    if (entry->size < miniCutoff_) return readMini(entry->start, entry->size);
    return readRegular(entry->start, entry->size);
}

std::optional<std::span<const uint8_t>> CompoundFile::contiguousStream(uint32_t start,
                                                                       uint64_t size) const {
    // Anything readRegular would refuse is left to it, so that the messages stay the same.
    const uint64_t most = static_cast<uint64_t>(sectorCount_) * sectorSize_;
    if (size == 0 || size > most) return std::nullopt;
    const size_t count = static_cast<size_t>((size + sectorSize_ - 1) / sectorSize_);
    // The chain is still walked through readChain so that its link checks apply; any sector out of
    // sequence sends the caller to the copying path.
    const std::vector<uint32_t> chain = readChain(fat_, start, count, "stream chain");
    for (size_t i = 0; i < chain.size(); ++i) {
        if (chain[i] != start + i) return std::nullopt;
    }
    // Sectors start after the header sector, as in sector(); the final check keeps the view inside
    // the file even when the last sector is short.
    const uint64_t offset = (static_cast<uint64_t>(start) + 1) * sectorSize_;
    if (offset > bytes_.size() || bytes_.size() - offset < size) return std::nullopt;
    return bytes_.subspan(static_cast<size_t>(offset), static_cast<size_t>(size));
}

std::optional<std::span<const uint8_t>> CompoundFile::streamBytes(
    std::string_view name, std::vector<uint8_t>& storage) const {
    const Entry* entry = findStream(name);
    if (entry == nullptr) return std::nullopt;
    // Mini streams are always copied, since their pieces lie spread inside miniStream_ and not in
    // one run of the file.
    if (entry->size >= miniCutoff_) {
        if (auto inPlace = contiguousStream(entry->start, entry->size)) return inPlace;
        storage = readRegular(entry->start, entry->size);
    } else {
        storage = readMini(entry->start, entry->size);
    }
    return std::span<const uint8_t>(storage);
}

}  // namespace varnello::xls
