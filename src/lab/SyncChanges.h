#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "datastore/RecordStore.h"
#include "lab/SyncStand.h"

namespace varnello {
class Table;
}

namespace varnello::lab {

// What a synchronisation needs of a gain table, copied on the thread that owns the table so
// that the exchange with the lab can run on another.
struct SyncSnapshot {
    // The stand the table has with its lab; a fresh one (no lab yet) for a full
    // synchronisation, which sends the whole change log and the records no entry names, and
    // makes the table equal to the lab's records and what it sent.
    SyncStand stand;
    bool full = false;
    uint32_t from = 0;    // the first change-log entry copied
    uint32_t logEnd = 0;  // the entries the table had
    uint64_t logMark = 0;
    std::vector<LogEntry> entries;  // entries [from, logEnd)
    // Copies of the record versions: first, when full, the current records no entry names
    // (they were there when the log began); then the versions the entries name.
    RecordStore versions;
    uint32_t baseRecords = 0;
    std::unordered_map<uint32_t, uint32_t> copyOf;  // record number -> index in versions
};

// `stand` (the table's stand with the lab it synchronises with) is used when it fits the
// table; else, or without one, the snapshot is for a full synchronisation.
SyncSnapshot snapshotForSync(const Table& gain, const std::optional<SyncStand>& stand);

// One change to send, made of record versions of a snapshot.
enum class SyncOpKind : int32_t {
    Base = 1,    // a record that was there before the log began: added where the lab lacks it
    Insert = 2,  // added, or the lab's value replaced, by the rules of a merge
    Update = 3,  // a new value where the lab still holds the value it started from
    Delete = 4,  // removed where the lab still holds the value it started from
};
struct SyncOp {
    SyncOpKind kind;
    uint32_t start;  // Update, Delete: the version it started from (an index in versions)
    uint32_t end;    // Base, Insert, Update: the version to hold
};

// The changes of entries [from, logEnd) of a snapshot (from >= snapshot.from), those that
// came from the lab left out; with the base records when full. Each record's entries add up
// to one change from what it held before them to what it holds after them; a changed key is a
// delete of the old and an insert of the new; records without instrument, date-time or
// amplifier are not sent (a record that loses one is deleted from the lab). Of changes of one
// kind to one key the last is kept. Each kind in key order.
std::vector<SyncOp> plannedChanges(const SyncSnapshot& snapshot, uint32_t from);

// The changes a synchronisation of the table would send now (an estimate from the log for a
// full synchronisation, without the base records).
size_t changesToSend(const Table& gain, const std::optional<SyncStand>& stand);

// A hash of entries [from, to) of a snapshot with the versions they name: the lab keeps it for
// the last batch a table sent, which tells a batch that arrived from one that did not.
int64_t batchHash(const SyncSnapshot& snapshot, uint32_t from, uint32_t to);

// Where the key fields of the gain table's records are.
struct GainKeyFields {
    explicit GainKeyFields(const FieldList& fields);
    size_t machine, date, amplifier, value, row;
    bool complete(const RecordLayout& layout, const std::byte* record) const {
        return !layout.isNull(record, machine) && !layout.isNull(record, date) &&
               !layout.isNull(record, amplifier);
    }
};

}  // namespace varnello::lab
