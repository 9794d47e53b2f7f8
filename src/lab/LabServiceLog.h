#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datastore/RecordStore.h"
#include "lab/CopyBinary.h"
#include "lab/EventBase.h"

namespace varnello {
class Table;
}

namespace varnello::lab {

class LabConnection;

// The service log with a lab: the lab holds one set of service events for all of its
// instruments, and each PC's service log file is merged with it by state. Service logs are
// small and rarely edited, so a synchronisation compares the whole log with the base, the
// events as last agreed with the lab, kept beside the log's file; what changed here since goes
// to the lab with an optimistic check against the base, and the log then takes the lab's
// events.

// The notes of a service log table's current records with a whole key (instrument, date-time
// of the years 1 to 9999, amplifier, kind), key by key, in table order. The others are
// neither sent nor changed by the lab.
using EventRecords = std::map<EventKey, std::vector<EventNote>>;
EventRecords eventRecordsOf(const Table& log);
// The events of such records, the last record of a key winning.
ServiceEvents eventsOf(const EventRecords& records);

// Records of the service log's fields, one per event, in key order.
RecordStore eventRecordStore(const ServiceEvents& events);

// Reads the binary COPY data of the lab's events (instrument, date-time, amplifier, kind,
// note per row) piece by piece. Damaged data, a key field that is NULL, a date-time outside
// the years 1 to 9999 or a text the tables cannot hold (an instrument or kind over 20
// characters, a note over 255, or outside their code page) fail with CopyFormatError.
class EventCopyReader {
  public:
    explicit EventCopyReader(ServiceEvents& events) : events_(events) {}
    void feed(std::string_view piece);
    // Fails unless the data has ended whole.
    void finish() const { reader_.requireEnd(); }

  private:
    ServiceEvents& events_;
    CopyReader reader_;
};

// The lab's service events, of one instrument (table bytes) or all.
ServiceEvents labEvents(LabConnection& connection, const std::optional<std::string>& instrument);
// The same as records of the service log's fields, in key order.
RecordStore pullLabEvents(LabConnection& connection, const std::optional<std::string>& instrument);

struct EventCounts {
    size_t added = 0, updated = 0, unchanged = 0;
    friend bool operator==(const EventCounts&, const EventCounts&) = default;
};
// "3 events added, 1 updated, 0 unchanged."
std::string eventCountsSummary(const EventCounts& counts);

// Merges service events (current versions of records of the service log's fields) into the
// lab in one transaction: a key the lab lacks is added, another note updates the lab's, the
// last record of a key wins. Records without a whole key fail. A serialization failure or
// deadlock runs the transaction again, a bounded number of times.
EventCounts mergeEventsIntoLab(LabConnection& connection, const RecordStore& records);

// Merges events into a service log table (browsing), their notes winning: a key the log lacks
// is appended, every record of a key the log holds with another note takes the event's note.
EventCounts mergeEventsIntoLog(Table& log, const ServiceEvents& events);

// --- synchronising a service log with the lab ---

// What a synchronisation needs of a service log, copied on the thread that owns the table.
struct EventSnapshot {
    std::optional<EventBase> base;  // none: a full synchronisation
    EventRecords records;           // the log's records, key by key
    ServiceEvents local;            // the events they make
};
EventSnapshot snapshotEvents(const Table& log, std::optional<EventBase> base);

// A change the lab did not take: the event had changed there since the base. The lab's note
// stands (and the log takes it); the lab's history keeps the change as rejected.
struct EventConflict {
    EventKey key;
    bool deletedHere = false;          // the change was a delete, else a new note:
    EventNote noteHere;                // the note sent
    bool labHolds = false;             // the lab holds the event, with:
    EventNote labNote;                 // its note
    std::string changedBy, changedAt;  // who changed the lab's event last, and when
};

// What the lab did with the changes sent.
struct EventsSent {
    size_t added = 0, updated = 0, unchanged = 0;  // events new here
    size_t edited = 0, deleted = 0;                // notes changed and events deleted here
    std::vector<EventConflict> conflicts;
};

// The exchange with the lab: the changes sent and the lab's events afterwards.
struct EventsOutcome {
    std::string labId;
    bool full = false;  // no base of this lab: the log was merged into the lab
    EventsSent sent;
    ServiceEvents lab;  // every event the lab holds once the changes are in
};

// Sends what changed in the snapshot since its base, in one transaction that first takes the
// writers' turn: an event added here is inserted where the lab lacks its key; a new note or a
// delete applies where the lab still holds the base's note. A lab that already holds what the
// change would leave changes nothing; anything else is a conflict, kept in the lab's history
// as rejected. Without a base of this lab the log is merged into the lab instead (see
// exchangeEvents in the source). Then reads all of the lab's events. Runs on any thread; a
// serialization failure or deadlock runs it again.
EventsOutcome exchangeEvents(LabConnection& connection, const EventSnapshot& snapshot);

struct EventsReceived {
    size_t added = 0, updated = 0, deleted = 0;
    size_t heldBack = 0;       // events changed here since the snapshot, where the lab differs
    bool baseChanged = false;  // the new base differs from the snapshot's
    // The log or its base changed: the log is to be saved with its new base.
    bool changed() const { return added + updated + deleted > 0 || baseChanged; }
};

// Gives the service log (browsing) the lab's events: every key whose records did not change
// since the snapshot takes the lab's state, as edits, deletes and appends through the Table
// API; a key changed since is left for the next synchronisation. `next` becomes the new base
// (unmarked; the caller saves the log with saveWithEventBase).
EventsReceived applyEventsFromLab(Table& log, const EventSnapshot& snapshot,
                                  const EventsOutcome& outcome, EventBase& next);

// "Service log: sent 1 added, 0 updated, 0 unchanged, 1 edited, 0 deleted; conflicts: 0.
// Received: 2 added, 0 updated, 0 deleted."
std::string eventSyncSummary(const EventsSent& sent, const EventsReceived& received);
// "TRI 2024-03-01T10:00:00.000 amplifier 3 Board change: here 'x', in the lab 'y' (changed by
// lab_writer at 2026-12-14T14:02:00.000+01)"; a note as conflictNoteText gives it.
std::string eventConflictText(const EventConflict& conflict);
// 'x' (UTF-8), "no note" for none.
std::string conflictNoteText(const EventNote& note);

struct EventSyncReport {
    bool full = false;
    EventsSent sent;
    EventsReceived received;
};

// Synchronises a service log loaded from `logFile` with the lab: its base is read from beside
// the file, and when the synchronisation changed anything `save` writes the log to the file
// (see saveWithEventBase).
EventSyncReport synchroniseEventFile(LabConnection& connection, Table& log,
                                     const std::filesystem::path& logFile,
                                     const std::function<void()>& save);

}  // namespace varnello::lab
