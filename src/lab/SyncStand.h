#pragma once

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/WholeFile.h"
#include "datastore/RecordStore.h"

namespace varnello::lab {

// Where a gain table stands with one lab: the last lab change it received and the change-log
// entries that need not be sent (sent already, or brought from the lab), together with a mark
// of the log it was made for, so that a table replaced or emptied since is noticed.
struct SyncStand {
    std::string labId;     // the lab's identity
    std::string tableId;   // this table's identity with that lab, under which the lab keeps the
                           // last batch the table sent
    int64_t received = 0;  // the last change of the lab's history received
    uint32_t settled = 0;  // change-log entries before this one need not be sent
    // Later entries that came from the lab: [first, end), in order, apart, at or after settled.
    std::vector<std::pair<uint32_t, uint32_t>> fromLab;
    uint32_t logEnd = 0;   // the number of entries the log had when the stand was made
    uint64_t logMark = 0;  // and the mark of those entries (logMark below)

    // Notes entries [first, end) of `store`'s log as brought from the lab, and `store`'s log
    // as the one the stand is made for.
    void addFromLab(uint32_t first, uint32_t end, const RecordStore& store);
    // Entry `index` came from the lab.
    bool isFromLab(uint32_t index) const;
    friend bool operator==(const SyncStand&, const SyncStand&) = default;
};

// A mark of the first `entries` entries of a log: the last of them and the record version it
// names. Tables that share a history share it; a replaced or emptied table almost never does.
uint64_t logMark(const RecordStore& store, uint32_t entries);
// The stand still describes the table: the log holds the entries it was made for.
bool standFits(const SyncStand& stand, const RecordStore& store);

// A new random identity (a UUID's text).
std::string newSyncIdentity();

// The stands of a gain table file, one per lab, are kept in the file beside it that has the
// name of the table file and ".lab" added.
std::filesystem::path standFilePath(const std::filesystem::path& tableFile);
// The bytes of the synchronisation record beside a table file (standFilePath); none when it is
// absent. A record that cannot be read fails as damagedSyncRecord does.
std::optional<FileBytes> readSyncRecord(const std::filesystem::path& tableFile);
// Fails: the record beside the table file is damaged, and removing it makes the next
// synchronisation a full one.
[[noreturn]] void damagedSyncRecord(const std::filesystem::path& tableFile);

// A whole decimal number of a record's text; false for anything else.
template <class T>
bool parseRecordNumber(std::string_view text, T& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}
// The words of each line of a record's text after its header line: the words are parted by
// single spaces. None when the first line is not the header or the last line has no newline.
std::optional<std::vector<std::vector<std::string_view>>> recordLines(std::string_view text,
                                                                      std::string_view header);
// None when the file is absent; a damaged file fails, naming it.
std::vector<SyncStand> readStands(const std::filesystem::path& tableFile);
// The stands a stand file's text holds; nullopt when it is damaged.
std::optional<std::vector<SyncStand>> parseStands(std::string_view text);
// Writes the stands atomically.
void writeStands(const std::filesystem::path& tableFile, const std::vector<SyncStand>& stands);
// Puts the stand first among `stands` (the latest lab first), in place of its lab's earlier
// ones.
void keepStand(std::vector<SyncStand>& stands, const SyncStand& stand);
// Puts the stand first among `stands` and keeps its lab's latest earlier one behind it: the
// stands to write before the table file that goes with the new stand. Until that file is
// written only the earlier stand fits the table (fittingStand), so a stop in between leaves
// the table with the stand of what it holds.
void offerStand(std::vector<SyncStand>& stands, const SyncStand& stand);
// The first stand of a lab that fits the table.
std::optional<SyncStand> fittingStand(const std::vector<SyncStand>& stands,
                                      const std::string& labId, const RecordStore& store);
// The table file was replaced: its next synchronisation with every lab is a full one.
void forgetStands(const std::filesystem::path& tableFile);

}  // namespace varnello::lab
