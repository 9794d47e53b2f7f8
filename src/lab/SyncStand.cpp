/*
 * Keeps a table's stand with each lab it synchronises with, and stores the stands in a text file
 * beside the table file. A stand holds how far the lab's changes were received, the log index up
 * to which entries are settled, the log ranges brought from the lab, and a mark of the log's end.
 * standFits compares that mark with the table's log to tell whether it is still the log the stand
 * was taken from. The file is a header line, then a "lab" line per stand, each followed by its
 * "from-lab" ranges; parseStands rejects any other shape and writeStands produces it. keepStand,
 * offerStand and fittingStand keep and search the stands newest first.
 */
#include "lab/SyncStand.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <random>
#include <string_view>
#include <system_error>

#include "common/AtomicFile.h"
#include "common/Error.h"
#include "common/Fnv1a.h"
#include "common/WholeFile.h"

namespace varnello::lab {

namespace {

constexpr std::string_view kHeader = "varnello lab stands 1";

}  // namespace

// Appends [first, end) to the lab ranges, joining it to the last range when they touch; an empty
// range adds nothing but still settles and refreshes the mark.
void SyncStand::addFromLab(uint32_t first, uint32_t end, const RecordStore& store) {
    if (end > first) {
        if (!fromLab.empty() && fromLab.back().second == first) {
            fromLab.back().second = end;
        } else {
            fromLab.emplace_back(first, end);
        }
    }
    // Ranges starting at or before settled are absorbed: with settled 10, adding [10, 14) moves
    // settled to 14, while [12, 14) stays a range because entries 10 and 11 are still unsettled.
    while (!fromLab.empty() && fromLab.front().first <= settled) {
        settled = std::max(settled, fromLab.front().second);
        fromLab.erase(fromLab.begin());
    }
    // The mark is taken over the whole current log, so the stand fits the store as it stands after
    // this call.
    logEnd = static_cast<uint32_t>(store.changeLog().size());
    logMark = varnello::lab::logMark(store, logEnd);
}

bool SyncStand::isFromLab(uint32_t index) const {
    // Ranges must be sorted and disjoint, as addFromLab and parseStands keep them: upper_bound
    // finds the first range starting after index, and only the one before it can hold it. With [3,
    // 5) and [8, 9), index 4 is from the lab, 6 is not.
    const auto after =
        std::upper_bound(fromLab.begin(), fromLab.end(), index,
                         [](uint32_t value, const std::pair<uint32_t, uint32_t>& range) {
                             return value < range.first;
                         });
    return after != fromLab.begin() && index < std::prev(after)->second;
}

uint64_t logMark(const RecordStore& store, uint32_t entries) {
    Fnv1a hash;
    hash.addValue(entries);
    // With no entries, or more than the log holds, only the count is hashed.
    if (entries == 0 || entries > store.changeLog().size()) return hash.value();
    const LogEntry& last = store.changeLog()[entries - 1];
    hash.addValue(last);
    // The last entry's version number counts from 1; its bytes are hashed when it exists, so a log
    // of the same length with another last entry or record gives another mark.
    if (last.record >= 1 && last.record <= store.versionCount())
        hash.add(store.record(last.record - 1), store.layout().size());
    return hash.value();
}

bool standFits(const SyncStand& stand, const RecordStore& store) {
    // A stand fits while its log end still lies within the log and the mark over that prefix is
    // unchanged, as when entries were only appended since.
    return stand.logEnd <= store.changeLog().size() &&
           logMark(store, stand.logEnd) == stand.logMark;
}

std::string newSyncIdentity() {
    // Sixteen random bytes, four per 32-bit draw taken lowest byte first, then the version and
    // variant bits of a random UUID; the text is lowercase hex grouped 8-4-4-4-12.
    std::random_device device;
    std::array<uint8_t, 16> bytes{};
    for (size_t i = 0; i < bytes.size(); i += 4) {
        const uint32_t word = device();
        for (size_t j = 0; j < 4; ++j)
            bytes[i + j] = static_cast<uint8_t>(word >> (8 * j));
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);  // variant 1
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
        text += hex;
    }
    return text;
}

std::filesystem::path standFilePath(const std::filesystem::path& tableFile) {
    std::filesystem::path path = tableFile;
    // The whole name is extended, not its extension replaced: gains.txt gives gains.txt.lab.
    path += ".lab";
    return path;
}

std::optional<FileBytes> readSyncRecord(const std::filesystem::path& tableFile) {
    const std::filesystem::path path = standFilePath(tableFile);
    std::error_code error;
    // A missing file, or one whose existence cannot be checked, means no stands; a read that does
    // not finish throws.
    if (!std::filesystem::exists(path, error)) return std::nullopt;
    FileRead status = FileRead::Done;
    FileBytes bytes = readWholeFile(path, status);
    if (status != FileRead::Done) damagedSyncRecord(tableFile);
    return bytes;
}

void damagedSyncRecord(const std::filesystem::path& tableFile) {
    throw Error("The synchronisation record " + standFilePath(tableFile).string() +
                " cannot be read. Remove it, and the next synchronisation is a full one.");
}

std::vector<SyncStand> readStands(const std::filesystem::path& tableFile) {
    const std::optional<FileBytes> bytes = readSyncRecord(tableFile);
    if (!bytes) return {};
    std::optional<std::vector<SyncStand>> stands = parseStands(bytes->text());
    // damagedSyncRecord always throws, so *stands is only reached after a successful parse.
    if (!stands) damagedSyncRecord(tableFile);
    return std::move(*stands);
}

std::optional<std::vector<std::vector<std::string_view>>> recordLines(std::string_view text,
                                                                      std::string_view header) {
    std::vector<std::vector<std::string_view>> lines;
    bool headerRead = false;
    // Every line, the last included, must end in a newline, and the first must equal the header
    // exactly; an empty text has no header and fails.
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        if (newline == std::string_view::npos) return std::nullopt;
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline + 1);
        if (!headerRead) {
            if (line != header) return std::nullopt;
            headerRead = true;
            continue;
        }
        std::vector<std::string_view>& words = lines.emplace_back();
        // Words are split on single spaces, so two spaces in a row yield an empty word and an
        // empty line one empty word, which parseStands rejects.
        while (true) {
            const size_t space = line.find(' ');
            words.push_back(line.substr(0, space));
            if (space == std::string_view::npos) break;
            line.remove_prefix(space + 1);
        }
    }
    if (!headerRead) return std::nullopt;
    return lines;
}

std::optional<std::vector<SyncStand>> parseStands(std::string_view text) {
    const auto lines = recordLines(text, kHeader);
    if (!lines) return std::nullopt;
    std::vector<SyncStand> stands;
    for (const std::vector<std::string_view>& w : *lines) {
        // A lab line holds labId, tableId, received, settled, logEnd, then the word mark and
        // logMark.
        if (w.size() == 8 && w[0] == "lab") {
            SyncStand stand;
            stand.labId = w[1];
            stand.tableId = w[2];
            if (!parseRecordNumber(w[3], stand.received) ||
                !parseRecordNumber(w[4], stand.settled) || !parseRecordNumber(w[5], stand.logEnd) ||
                w[6] != "mark" || !parseRecordNumber(w[7], stand.logMark))
                return std::nullopt;
            stands.push_back(std::move(stand));
        } else if (w.size() == 3 && w[0] == "from-lab" && !stands.empty()) {
            std::pair<uint32_t, uint32_t> range;
            if (!parseRecordNumber(w[1], range.first) || !parseRecordNumber(w[2], range.second) ||
                range.second <= range.first)
                return std::nullopt;
            std::vector<std::pair<uint32_t, uint32_t>>& ranges = stands.back().fromLab;
            if (!ranges.empty() && range.first <= ranges.back().second) return std::nullopt;
            ranges.push_back(range);
        } else {
            return std::nullopt;
        }
    }
    return stands;
}

void writeStands(const std::filesystem::path& tableFile, const std::vector<SyncStand>& stands) {
    std::string text(kHeader);
    text += '\n';
    for (const SyncStand& stand : stands) {
        // Ids are written as they are, so a stand reads back only when its ids hold no space or
        // newline.
        text += "lab " + stand.labId + ' ' + stand.tableId + ' ' + std::to_string(stand.received) +
                ' ' + std::to_string(stand.settled) + ' ' + std::to_string(stand.logEnd) +
                " mark " + std::to_string(stand.logMark) + '\n';
        for (const auto& [first, end] : stand.fromLab)
            text += "from-lab " + std::to_string(first) + ' ' + std::to_string(end) + '\n';
    }
    replaceFileAtomically(standFilePath(tableFile), [&](ByteSink& sink) { sink.write(text); });
}

void keepStand(std::vector<SyncStand>& stands, const SyncStand& stand) {
    // Every stand of this lab is replaced by the one given, placed first.
    std::erase_if(stands, [&](const SyncStand& kept) { return kept.labId == stand.labId; });
    stands.insert(stands.begin(), stand);
}

void offerStand(std::vector<SyncStand>& stands, const SyncStand& stand) {
    // The offered stand goes first, and of its lab's earlier stands only the first listed is kept
    // after it, so fittingStand can fall back to that one when the new stand does not fit the
    // store.
    std::vector<SyncStand> offered{stand};
    bool earlier = false;
    for (const SyncStand& kept : stands) {
        if (kept.labId != stand.labId) {
            offered.push_back(kept);
        } else if (!earlier) {
            offered.push_back(kept);
            earlier = true;
        }
    }
    stands = std::move(offered);
}

std::optional<SyncStand> fittingStand(const std::vector<SyncStand>& stands,
                                      const std::string& labId, const RecordStore& store) {
    // Stands are tried in list order, newest first as keepStand and offerStand place them.
    for (const SyncStand& stand : stands) {
        if (stand.labId == labId && standFits(stand, store)) return stand;
    }
    return std::nullopt;
}

void forgetStands(const std::filesystem::path& tableFile) {
    const std::filesystem::path path = standFilePath(tableFile);
    std::error_code error;
    // A missing file is not an error; any other failure to remove throws.
    std::filesystem::remove(path, error);
    if (error) throw Error("Cannot remove file " + path.string() + ": " + error.message());
}

}  // namespace varnello::lab
