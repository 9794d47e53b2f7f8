#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "datastore/RecordStore.h"
#include "lab/SyncChanges.h"
#include "lab/SyncStand.h"

namespace varnello {
class Table;
}

namespace varnello::lab {

class LabConnection;

// The lab's identity.
std::string labIdentity(LabConnection& connection);
// The id of the latest change in the lab's history (0: none).
int64_t latestLabChange(LabConnection& connection);

// A change the lab did not take: its record had changed since the change started from it.
// The lab's value stands (and the local record takes it); the lab's history keeps the change
// as rejected.
struct SyncConflict {
    std::string machineId;  // table bytes
    int64_t time = 0;       // DateTime field milliseconds
    int32_t amplifier = 0;
    bool deletedHere = false;          // the change was a delete, else a new value:
    std::optional<double> valueHere;   // the value sent
    bool labHolds = false;             // the lab holds the record, with:
    std::optional<double> labValue;    // its value
    std::string changedBy, changedAt;  // who changed the lab's record last, and when
};

// What the lab did with the changes sent.
struct SyncSent {
    size_t added = 0, updated = 0, unchanged = 0;  // inserts, by the rules of a merge
    size_t edited = 0, deleted = 0;                // edits and deletes applied
    std::vector<SyncConflict> conflicts;
};

// The exchange with the lab: the changes sent and the lab's changes received.
struct SyncOutcome {
    // The snapshot's stand is of another lab: nothing was exchanged; synchronise again with
    // the stand of this lab (or a full snapshot).
    bool otherLab = false;
    std::string labId, tableId;
    SyncSent sent;
    // The records the lab's changes since the stand touched, as the lab holds them now, key
    // by key (row state deleted: the lab no longer holds it); the whole lab when `whole`.
    RecordStore received;
    bool whole = false;
    int64_t receivedUpTo = 0;  // the last history id they cover
};

// Sends the snapshot's changes in one transaction (skipping a batch the lab already took),
// then receives the lab's changes since the stand, all of them for a full snapshot. Runs on
// any thread; a serialization failure or deadlock runs the send again.
SyncOutcome exchangeWithLab(LabConnection& connection, const SyncSnapshot& snapshot);

struct SyncReceived {
    size_t updated = 0, added = 0, deleted = 0;
    size_t heldBack = 0;         // lab changes to records changed here since the snapshot
    bool tableReplaced = false;  // the table was replaced or emptied since: nothing applied
};

// Applies what the lab sent to the gain table, as changes that will not be sent back (the
// table must be browsing). `stand` is the table's stand with the lab as it is now (entries
// noted as brought from the lab since the snapshot are kept), and becomes the new one.
// Records changed here since the snapshot are left as they are and go with the next
// synchronisation.
SyncReceived applyFromLab(Table& gain, const SyncSnapshot& snapshot, const SyncOutcome& outcome,
                          SyncStand& stand);

// "Sent: 2 added, 0 updated, 0 unchanged, 1 edited, 0 deleted; conflicts: 0.\nReceived: 3
// added, 1 updated, 0 deleted."
std::string syncSummary(const SyncSent& sent, const SyncReceived& received);
// "TRI 2024-03-01T10:00:00.000 amplifier 3: here 1.00012, in the lab 1.00013 (changed by
// lab_writer at 2026-12-14T14:02:00.000+01)"; values as the table file writes them.
std::string conflictText(const SyncConflict& conflict);
// A value as conflictText gives it: "empty" for none.
std::string conflictValueText(const std::optional<double>& value);

// Keeps the records the snapshot's table holds now from being sent: a table that still holds
// built-in contents only receives.
void sendNothing(SyncSnapshot& snapshot);

struct SyncReport {
    bool full = false;
    SyncSent sent;
    SyncReceived received;
};

// Synchronises a gain table loaded from `tableFile` with the lab: its stand is read from beside
// the file, `save` writes the table to the file when the synchronisation changed it, and the
// new stand is written after that.
SyncReport synchroniseTableFile(LabConnection& connection, Table& gain,
                                const std::filesystem::path& tableFile,
                                const std::function<void()>& save);

}  // namespace varnello::lab
