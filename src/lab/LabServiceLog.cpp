/*
 * Exchanges service log events between a local table and the lab database; each event is keyed by
 * instrument, event date-time, amplifier and kind and carries an optional note. Local records are
 * gathered key by key, and changes are computed either as a plain merge or as a difference from
 * the base kept at the last synchronisation. The changes are copied in binary into a temporary
 * table, and SQL statements apply them in a fixed order: deletes, new notes, conflict capture,
 * inserts, merges. exchangeEvents sends and then rereads all of the lab's events in one retried
 * transaction. applyEventsFromLab brings the log to the lab's state, except for keys edited
 * locally meanwhile, and builds the next base.
 */
#include "lab/LabServiceLog.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <type_traits>

#include "common/DateTimeValue.h"
#include "common/Error.h"
#include "common/IsoDateText.h"
#include "common/TableBytes.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "lab/LabConnection.h"
#include "lab/LabGain.h"
#include "lab/LabSync.h"

namespace varnello::lab {

namespace {

// A date-time of the years 1 to 9999, the range the lab's events and the base file hold.
bool heldTime(int64_t ms) {
    // This bound of about 400,000 years rejects extreme values before the calendar conversion; no
    // value beyond it can fall within years 1 to 9999.
    constexpr int64_t kFarOut = int64_t{400'000} * 366 * kMillisecondsPerDay;
    if (ms > kFarOut || ms < -kFarOut) return false;
    const int year = civilFromMilliseconds(ms).date.year;
    return year >= 1 && year <= 9999;
}

// Where the service log's fields are in a table's fields.
struct EventFields {
    explicit EventFields(const FieldList& fields)
        : machine(fieldPosition(fields, "MachineID")),
          amplifier(fieldPosition(fields, "Amplifier")),
          time(fieldPosition(fields, "EventDateTime")),
          kind(fieldPosition(fields, "Kind")),
          note(fieldPosition(fields, "Note")) {}

    // The note is the only field that may be null.
    bool complete(const RecordLayout& layout, const std::byte* r) const {
        return !layout.isNull(r, machine) && !layout.isNull(r, amplifier) &&
               !layout.isNull(r, time) && !layout.isNull(r, kind);
    }
    // The key of a record dated within the years 1 to 9999. Its date-time is the one the lab
    // gives back: the value convention has two values for each time of 30 December 1899.
    EventKey keyOf(const RecordLayout& layout, const std::byte* r) const {
        // Passing the time through labMicroseconds and back yields the millisecond the lab stores,
        // so a local key compares equal to the same key read back from the lab.
        return {std::string(layout.getString(r, machine)),
                fieldMilliseconds(labMicroseconds(layout.getMilliseconds(r, time))),
                layout.getInteger(r, amplifier), std::string(layout.getString(r, kind))};
    }
    // Only records passing this check take part in an exchange; the others stay in the log
    // untouched.
    bool keyed(const RecordLayout& layout, const std::byte* r) const {
        return complete(layout, r) && heldTime(layout.getMilliseconds(r, time));
    }
    EventNote noteOf(const RecordLayout& layout, const std::byte* r) const {
        if (layout.isNull(r, note)) return std::nullopt;
        return std::string(layout.getString(r, note));
    }
    void setNote(const RecordLayout& layout, std::byte* r, const EventNote& value) const {
        if (value) {
            layout.setString(r, note, *value);
        } else {
            layout.setNull(r, note);
        }
    }
    // Writes all five fields; an empty EventNote makes the note null.
    void set(const RecordLayout& layout, std::byte* r, const EventKey& key,
             const EventNote& value) const {
        layout.setString(r, machine, key.machineId);
        layout.setInteger(r, amplifier, key.amplifier);
        layout.setMilliseconds(r, time, key.time);
        layout.setString(r, kind, key.kind);
        setNote(layout, r, value);
    }

    // Field positions are looked up once, at construction.
    size_t machine, amplifier, time, kind, note;
};

// The first and the last microsecond of the years 1 to 9999 on the server's clock.
const int64_t kEarliest = labMicroseconds(daysFromCivil(1, 1, 1) * kMillisecondsPerDay);
// 86,399,999,999 µs is one day less one microsecond, so this is the last microsecond of 31
// December 9999.
const int64_t kLatest =
    labMicroseconds(daysFromCivil(9999, 12, 31) * kMillisecondsPerDay) + 86'399'999'999;

// --- the statements ---

// What a synchronisation or a merge sends: op 1 merges (insert, or a new note), 2 inserts
// where the lab lacks the key, 3 gives a new note and 4 deletes where the lab still holds the
// note the change started from.
enum class EventOp : int32_t { Merge = 1, Insert = 2, Update = 3, Delete = 4 };

// `key` points into the ServiceEvents map the change was built from, so that map must outlive the
// vector of changes.
struct EventChange {
    EventOp op;
    const EventKey* key;
    EventNote start;  // Update, Delete
    EventNote end;    // Merge, Insert, Update
};

// ON COMMIT DROP removes the table with its transaction, so a retried attempt creates it afresh.
// The column order is the row order of outgoingData.
constexpr const char* kOutgoing =
    "CREATE TEMP TABLE varnello_events_outgoing (op integer, machine_id text,"
    " event_time timestamp(3), amplifier integer, kind text, start_note text, new_note text)"
    " ON COMMIT DROP";

// Rows come from outgoingData: seven fields each, in the temp table's column order.
constexpr const char* kCopyOutgoing = "COPY varnello_events_outgoing FROM STDIN (FORMAT binary)";

// Matches two rows on all four key columns.
#define VARNELLO_SAME_EVENT(a, b)                                                     \
    a ".machine_id = " b ".machine_id AND " a ".event_time = " b ".event_time AND " a \
      ".amplifier = " b ".amplifier AND " a ".kind = " b ".kind"

// A delete happens only while the lab still holds the note the change started from; IS NOT
// DISTINCT FROM treats two nulls as equal, so an event without a note deletes too.
constexpr const char* kSendDeletes =
    "WITH gone AS (DELETE FROM varnello.service_events e USING varnello_events_outgoing o"
    " WHERE o.op = 4 AND " VARNELLO_SAME_EVENT(
        "e",
        "o") " AND e.note IS NOT DISTINCT FROM o.start_note RETURNING 1) SELECT count(*) FROM gone";

// A row already carrying the new note matches no condition here, so it is neither changed nor
// counted.
constexpr const char* kSendUpdates =
    "WITH changed AS (UPDATE varnello.service_events e SET note = o.new_note"
    " FROM varnello_events_outgoing o WHERE o.op = 3 AND " VARNELLO_SAME_EVENT("e", "o")
    " AND e.note IS NOT DISTINCT FROM o.start_note AND e.note IS DISTINCT FROM o.new_note"
    " RETURNING 1) SELECT count(*) FROM changed";

// Once deletes and new notes are in, and before inserts: a delete whose event the lab still
// holds, a new note the lab does not hold now, an insert of a key the lab holds with another
// note.
constexpr const char* kConflicts =
    "CREATE TEMP TABLE varnello_event_conflicts ON COMMIT DROP AS"
    " SELECT o.op, o.machine_id, o.event_time, o.amplifier, o.kind, o.new_note,"
    "  e.machine_id IS NOT NULL AS lab_holds, e.note AS lab_note"
    " FROM varnello_events_outgoing o LEFT JOIN varnello.service_events e"
    "  ON " VARNELLO_SAME_EVENT("e", "o")
    " WHERE (o.op = 4 AND e.machine_id IS NOT NULL)"
    "  OR (o.op = 3 AND (e.machine_id IS NULL OR e.note IS DISTINCT FROM o.new_note))"
    "  OR (o.op = 2 AND e.machine_id IS NOT NULL AND e.note IS DISTINCT FROM o.new_note)";

// HAVING count(*) > 0 yields no row when there are no conflicts, so the function is then not
// called. Insert conflicts (op 2) are recorded as UPDATE, and a delete records no new note.
constexpr const char* kRecordRejected =
    "SELECT varnello.record_rejected_events("
    " array_agg(CASE op WHEN 4 THEN 'DELETE' ELSE 'UPDATE' END), array_agg(machine_id),"
    " array_agg(event_time), array_agg(amplifier), array_agg(kind), array_agg(lab_note),"
    " array_agg(CASE WHEN op <> 4 THEN new_note END))"
    " FROM varnello_event_conflicts HAVING count(*) > 0";

// For each conflict, the lateral join takes the newest history entry of its key (highest id). With
// no entry, user and time come back null.
constexpr const char* kConflictList =
    "SELECT c.op, c.machine_id, to_char(c.event_time, 'YYYY-MM-DD\"T\"HH24:MI:SS.MS'),"
    " c.amplifier, c.kind, c.new_note, c.lab_holds, c.lab_note, h.db_user,"
    " to_char(h.changed_at, 'YYYY-MM-DD\"T\"HH24:MI:SS.MSOF')"
    " FROM varnello_event_conflicts c LEFT JOIN LATERAL (SELECT db_user, changed_at"
    "  FROM varnello.service_history h WHERE " VARNELLO_SAME_EVENT("h", "c")
    "  AND h.operation IN ('INSERT', 'UPDATE', 'DELETE') ORDER BY h.id DESC LIMIT 1) h ON true"
    " ORDER BY c.machine_id, c.event_time, c.amplifier, c.kind";

// Keys in one order in every statement, so that concurrent writers lock rows alike.
constexpr const char* kSendInserts =
    "WITH added AS (INSERT INTO varnello.service_events"
    " (machine_id, event_time, amplifier, kind, note)"
    " SELECT machine_id, event_time, amplifier, kind, new_note FROM varnello_events_outgoing"
    " WHERE op = 2 ORDER BY 1, 2, 3, 4 ON CONFLICT DO NOTHING RETURNING 1)"
    " SELECT count(*) FROM added";

// The DO UPDATE happens only where the note differs, so an identical note returns no row and is
// counted neither as added nor as updated. xmax = 0 is true for rows this statement inserted,
// which splits the two counts.
constexpr const char* kSendMerges =
    "WITH merged AS (INSERT INTO varnello.service_events AS e"
    " (machine_id, event_time, amplifier, kind, note)"
    " SELECT machine_id, event_time, amplifier, kind, new_note FROM varnello_events_outgoing"
    " WHERE op = 1 ORDER BY 1, 2, 3, 4"
    " ON CONFLICT (machine_id, event_time, amplifier, kind) DO UPDATE SET note = excluded.note"
    " WHERE e.note IS DISTINCT FROM excluded.note RETURNING xmax = 0 AS added)"
    " SELECT count(*) FILTER (WHERE added), count(*) FILTER (WHERE NOT added) FROM merged";

#undef VARNELLO_SAME_EVENT

// COPY takes no parameters: the instrument travels as one, into a setting the query reads.
constexpr const char* kChooseInstrument = "SELECT set_config('varnello.instrument', $1, false)";
// Both reads use the same ordering as the send statements.
constexpr const char* kReadAll =
    "COPY (SELECT machine_id, event_time, amplifier, kind, note FROM varnello.service_events"
    " ORDER BY 1, 2, 3, 4) TO STDOUT (FORMAT binary)";
// Reads the instrument that kChooseInstrument placed in the session setting.
constexpr const char* kReadOne =
    "COPY (SELECT machine_id, event_time, amplifier, kind, note FROM varnello.service_events"
    " WHERE machine_id = current_setting('varnello.instrument') ORDER BY 1, 2, 3, 4)"
    " TO STDOUT (FORMAT binary)";

// A null note stays nullopt; any other note is converted from UTF-8 to table bytes.
EventNote noteAt(const PGresult* result, int row, int column) {
    if (PQgetisnull(result, row, column)) return std::nullopt;
    return utf8ToTableBytes(PQgetvalue(result, row, column));
}

// The start note is sent only for Update and Delete, and the new note for every op except Delete.
// A delete row is therefore: 4, key, start note, null.
std::string outgoingData(const std::vector<EventChange>& changes) {
    CopyWriter copy;
    // 96 bytes per row is only a reservation; the buffer grows beyond it as needed.
    copy.reserve(changes.size() * 96);
    const auto addNote = [&](const EventNote& note) {
        if (note) {
            copy.addText(tableBytesToUtf8(*note));
        } else {
            copy.addNull();
        }
    };
    for (const EventChange& change : changes) {
        copy.beginRow(7);
        copy.addInteger(static_cast<int32_t>(change.op));
        copy.addText(tableBytesToUtf8(change.key->machineId));
        copy.addTimestamp(labMicroseconds(change.key->time));
        copy.addInteger(change.key->amplifier);
        copy.addText(tableBytesToUtf8(change.key->kind));
        if (change.op == EventOp::Update || change.op == EventOp::Delete) {
            addNote(change.start);
        } else {
            copy.addNull();
        }
        if (change.op == EventOp::Delete) {
            copy.addNull();
        } else {
            addNote(change.end);
        }
    }
    return copy.finish();
}

// Column positions follow the select list of kConflictList. A null user or time reads as an empty
// string through PQgetvalue, which eventConflictText uses to leave out the "changed by" part.
std::vector<EventConflict> conflictsOf(const LabConnection& connection, const PGresult* result) {
    std::vector<EventConflict> conflicts;
    for (int row = 0; row < PQntuples(result); ++row) {
        EventConflict conflict;
        conflict.deletedHere = integerAt(result, row, 0) == static_cast<int>(EventOp::Delete);
        conflict.key.machineId = utf8ToTableBytes(PQgetvalue(result, row, 1));
        conflict.key.time = millisecondsAt(connection, result, row, 2);
        conflict.key.amplifier = static_cast<int32_t>(integerAt(result, row, 3));
        conflict.key.kind = utf8ToTableBytes(PQgetvalue(result, row, 4));
        conflict.noteHere = noteAt(result, row, 5);
        conflict.labHolds = std::string_view(PQgetvalue(result, row, 6)) == "t";
        conflict.labNote = noteAt(result, row, 7);
        conflict.changedBy = PQgetvalue(result, row, 8);
        conflict.changedAt = PQgetvalue(result, row, 9);
        conflicts.push_back(std::move(conflict));
    }
    return conflicts;
}

// Sends changes within the caller's transaction, which has taken the writers' turn.
EventsSent sendChanges(LabConnection& connection, const std::vector<EventChange>& changes) {
    EventsSent sent;
    connection.exec(kOutgoing);
    connection.copyIn(kCopyOutgoing, outgoingData(changes), {});
    sent.deleted = static_cast<size_t>(integerAt(connection.exec(kSendDeletes).get(), 0, 0));
    sent.edited = static_cast<size_t>(integerAt(connection.exec(kSendUpdates).get(), 0, 0));
    connection.exec(kConflicts);
    connection.exec(kRecordRejected);
    sent.conflicts = conflictsOf(connection, connection.exec(kConflictList).get());
    sent.added = static_cast<size_t>(integerAt(connection.exec(kSendInserts).get(), 0, 0));
    const PgResult merged = connection.exec(kSendMerges);
    sent.added += static_cast<size_t>(integerAt(merged.get(), 0, 0));
    sent.updated = static_cast<size_t>(integerAt(merged.get(), 0, 1));
    // `unchanged` counts the merges and inserts that changed nothing. Example: 5 merge or insert
    // changes, 2 added, 1 updated and 1 insert conflict give 5 - 2 - 1 - 1 = 1 unchanged.
    size_t inserts = 0;
    for (const EventChange& change : changes) {
        if (change.op == EventOp::Merge || change.op == EventOp::Insert) ++inserts;
    }
    size_t insertConflicts = 0;
    for (const EventConflict& conflict : sent.conflicts) {
        // A linear search of the changes for each conflict. The conflict's key was read back from
        // the lab, and it matches because keyOf rounded local times to the lab's millisecond.
        const auto change = std::ranges::find_if(
            changes, [&](const EventChange& c) { return *c.key == conflict.key; });
        if (change != changes.end() && change->op == EventOp::Insert) ++insertConflicts;
    }
    sent.unchanged = inserts - sent.added - sent.updated - insertConflicts;
    return sent;
}

// One Merge per event, its key pointing into `events`.
std::vector<EventChange> mergeChanges(const ServiceEvents& events) {
    std::vector<EventChange> changes;
    changes.reserve(events.size());
    for (const auto& [key, note] : events)
        changes.push_back({EventOp::Merge, &key, std::nullopt, note});
    return changes;
}

// The changes from `base` to `local`, key by key.
std::vector<EventChange> changesSince(const ServiceEvents& base, const ServiceEvents& local) {
    std::vector<EventChange> changes;
    auto b = base.begin();
    auto l = local.begin();
    // Walks both sorted maps at once. Example: base {A:x, B:y} and local {B:z, C:w} give Delete A
    // from x, Update B from y to z, and Insert C with w.
    while (b != base.end() || l != local.end()) {
        // A key only the base holds was deleted here.
        if (l == local.end() || (b != base.end() && b->first < l->first)) {
            changes.push_back({EventOp::Delete, &b->first, b->second, std::nullopt});
            ++b;
        } else if (b == base.end() || l->first < b->first) {
            changes.push_back({EventOp::Insert, &l->first, std::nullopt, l->second});
            ++l;
        } else {
            // A key in both yields a change only when its note differs.
            if (b->second != l->second)
                changes.push_back({EventOp::Update, &l->first, b->second, l->second});
            ++b;
            ++l;
        }
    }
    return changes;
}

// COPY takes no parameters, so the instrument goes into a session setting first. The false
// argument keeps the setting beyond the current transaction.
ServiceEvents readEvents(LabConnection& connection, const std::optional<std::string>& instrument) {
    if (instrument) {
        const std::array<std::optional<std::string>, 1> value{tableBytesToUtf8(*instrument)};
        connection.exec(kChooseInstrument, value);
    }
    ServiceEvents events;
    EventCopyReader reader(events);
    try {
        connection.copyOut(instrument ? kReadOne : kReadAll,
                           [&](std::string_view piece) { reader.feed(piece); });
        reader.finish();
    } catch (const CopyFormatError& error) {
        throw LabError("The lab database " + connection.server() +
                       " sent service events that could not be read: " + error.what);
    }
    return events;
}

}  // namespace

// --- records ---

EventRecords eventRecordsOf(const Table& log) {
    const RecordStore& store = log.store();
    const RecordLayout& layout = store.layout();
    const EventFields fields(store.fields());
    EventRecords records;
    // The log's order is followed, so each key's notes are kept in that order and back() is the
    // last of them.
    for (const uint32_t v : log.order()) {
        const std::byte* r = store.record(v);
        // An event without its whole key, or dated outside the years the lab holds, stays
        // here: it is neither sent nor changed by the lab.
        if (!fields.keyed(layout, r)) continue;
        // Several records of one key keep all their notes, so later steps can tell when any one of
        // them changed.
        records[fields.keyOf(layout, r)].push_back(fields.noteOf(layout, r));
    }
    return records;
}

// The last record of a key wins.
ServiceEvents eventsOf(const EventRecords& records) {
    ServiceEvents events;
    for (const auto& [key, notes] : records)
        events.emplace_hint(events.end(), key, notes.back());
    return events;
}

// One inserted version per event.
RecordStore eventRecordStore(const ServiceEvents& events) {
    RecordStore store(serviceLogFields());
    const EventFields fields(store.fields());
    for (const auto& [key, note] : events)
        fields.set(store.layout(), store.record(store.addVersion(RowState::kInserted)), key, note);
    return store;
}

// Each complete five-field row is read as it arrives. The key fields must not be null, the time
// must lie within kEarliest to kLatest, and every text must fit the local byte limits; otherwise a
// CopyFormatError is thrown. A later row of the same key replaces an earlier one.
void EventCopyReader::feed(std::string_view piece) {
    reader_.feed(piece);
    while (reader_.nextRow(5)) {
        const auto machine = reader_.text();
        const auto time = reader_.timestamp();
        const auto amplifier = reader_.integer();
        const auto kind = reader_.text();
        const auto note = reader_.text();
        if (!machine || !time || !amplifier || !kind)
            throw CopyFormatError{"a service event without its key"};
        if (*time < kEarliest || *time > kLatest)
            throw CopyFormatError{"a date-time outside the years 1 to 9999"};
        const auto held = [](std::string_view utf8, size_t most, const char* what) {
            std::optional<std::string> bytes = heldTableBytes(utf8, most);
            if (!bytes) {
                throw CopyFormatError{std::string(what) + " '" + std::string(utf8) +
                                      "', which the local tables cannot hold"};
            }
            return std::move(*bytes);
        };
        EventKey key{held(*machine, kEventIdBytes, "the instrument"), fieldMilliseconds(*time),
                     *amplifier, held(*kind, kEventKindBytes, "the kind")};
        EventNote value;
        if (note) value = held(*note, kEventNoteBytes, "the note");
        events_.insert_or_assign(std::move(key), std::move(value));
    }
}

ServiceEvents labEvents(LabConnection& connection, const std::optional<std::string>& instrument) {
    return readEvents(connection, instrument);
}

RecordStore pullLabEvents(LabConnection& connection, const std::optional<std::string>& instrument) {
    return eventRecordStore(readEvents(connection, instrument));
}

// Only "event" is made plural; the other counts need no noun.
std::string eventCountsSummary(const EventCounts& counts) {
    return std::to_string(counts.added) + (counts.added == 1 ? " event" : " events") + " added, " +
           std::to_string(counts.updated) + " updated, " + std::to_string(counts.unchanged) +
           " unchanged.";
}

// Where eventRecordsOf skips incomplete or out-of-range records, this merge throws on them. Every
// version of the store is read, not only an order, and the last version of a key wins. Nothing is
// sent for an empty store, and a retry reassigns `sent`.
EventCounts mergeEventsIntoLab(LabConnection& connection, const RecordStore& records) {
    const RecordLayout& layout = records.layout();
    const EventFields fields(records.fields());
    ServiceEvents events;
    for (uint32_t v = 0; v < records.versionCount(); ++v) {
        const std::byte* r = records.record(v);
        if (!fields.complete(layout, r))
            throw Error(
                "A service event without instrument, date-time, amplifier or kind cannot be "
                "merged into the lab");
        if (!heldTime(layout.getMilliseconds(r, fields.time)))
            throw Error("A service event's date-time lies outside the years 1 to 9999");
        events.insert_or_assign(fields.keyOf(layout, r), fields.noteOf(layout, r));
    }
    EventsSent sent;
    const std::vector<EventChange> changes = mergeChanges(events);
    if (!changes.empty()) {
        withRetries([&] {
            LabTransaction transaction(connection);
            connection.exec(kTakeWritersTurn);
            sent = sendChanges(connection, changes);
            transaction.commit();
        });
    }
    return {sent.added, sent.updated, sent.unchanged};
}

// For each lab event, a key the log lacks is added. Otherwise every local record of the key whose
// note differs takes the lab's note, and the key counts once as updated. Local keys the lab lacks
// are left alone.
EventCounts mergeEventsIntoLog(Table& log, const ServiceEvents& events) {
    const RecordStore& store = log.store();
    const RecordLayout& layout = store.layout();
    const EventFields fields(store.fields());
    std::map<EventKey, std::vector<size_t>> positions;
    const std::vector<uint32_t>& order = log.order();
    for (size_t p = 0; p < order.size(); ++p) {
        const std::byte* r = store.record(order[p]);
        if (fields.keyed(layout, r)) positions[fields.keyOf(layout, r)].push_back(p);
    }
    EventCounts counts;
    RecordStore newNotes(store.fields());
    RecordStore added(store.fields());
    std::vector<RecordUpdate> updates;
    for (const auto& [key, note] : events) {
        const auto here = positions.find(key);
        if (here == positions.end()) {
            fields.set(layout, added.record(added.addVersion(RowState::kInserted)), key, note);
            ++counts.added;
            continue;
        }
        bool changed = false;
        for (const size_t p : here->second) {
            if (fields.noteOf(layout, store.record(order[p])) == note) continue;
            // A version added from the log's record, with its note then set, becomes the update
            // for position p.
            const uint32_t v = newNotes.addVersion(0, store.record(order[p]));
            fields.setNote(layout, newNotes.record(v), note);
            updates.push_back({p, newNotes.record(v)});
            changed = true;
        }
        ++(changed ? counts.updated : counts.unchanged);
    }
    log.applyChanges(updates, {}, added);
    return counts;
}

// --- synchronising ---

EventSnapshot snapshotEvents(const Table& log, std::optional<EventBase> base) {
    // The records and the events derived from them describe one moment, which applyEventsFromLab
    // compares with the log afterwards.
    EventSnapshot snapshot;
    snapshot.base = std::move(base);
    snapshot.records = eventRecordsOf(log);
    snapshot.local = eventsOf(snapshot.records);
    return snapshot;
}

// Without a base of this lab (never synchronised with it, or the base file was removed) the
// log cannot tell its own changes from the lab's. Its events then go to the lab as a merge
// of gain records does: a key the lab lacks is added, another note replaces the lab's (its
// history keeps the old one). Their operator wrote them knowingly; the log then takes every
// event of the lab.
EventsOutcome exchangeEvents(LabConnection& connection, const EventSnapshot& snapshot) {
    EventsOutcome outcome;
    withRetries([&] {
        // Resetting on each attempt keeps a retried transaction from carrying over a failed
        // attempt's results.
        outcome = EventsOutcome();
        LabTransaction transaction(connection);
        outcome.labId = labIdentity(connection);
        // The plain merge is used when there is no base or the base belongs to another lab.
        outcome.full = !snapshot.base || snapshot.base->labId != outcome.labId;
        const std::vector<EventChange> changes =
            outcome.full ? mergeChanges(snapshot.local)
                         : changesSince(snapshot.base->events, snapshot.local);
        // Only a transaction that writes takes the writers' turn: it is taken before anything
        // is locked, and the events read after the changes are then the lab's as they stand
        // when this one commits.
        if (!changes.empty()) {
            connection.exec(kTakeWritersTurn);
            outcome.sent = sendChanges(connection, changes);
        }
        // Read within the same transaction after the changes, so the result includes what this
        // exchange sent.
        outcome.lab = readEvents(connection, std::nullopt);
        transaction.commit();
    });
    return outcome;
}

EventsReceived applyEventsFromLab(Table& log, const EventSnapshot& snapshot,
                                  const EventsOutcome& outcome, EventBase& next) {
    EventsReceived done;
    const RecordStore& store = log.store();
    const RecordLayout& layout = store.layout();
    const EventFields fields(store.fields());
    const std::vector<uint32_t>& order = log.order();

    // The log's records now, key by key: their positions and notes.
    std::map<EventKey, std::vector<size_t>> positions;
    // The log as it stands now, which may differ from the snapshot if it was edited during the
    // exchange.
    EventRecords now;
    for (size_t p = 0; p < order.size(); ++p) {
        const std::byte* r = store.record(order[p]);
        if (!fields.keyed(layout, r)) continue;
        const EventKey key = fields.keyOf(layout, r);
        positions[key].push_back(p);
        now[key].push_back(fields.noteOf(layout, r));
    }

    // The earlier base counts only when it belongs to this lab.
    const ServiceEvents* earlier =
        snapshot.base && snapshot.base->labId == outcome.labId ? &snapshot.base->events : nullptr;
    // The union of keys from the snapshot, the log now and the lab covers additions and removals
    // on every side.
    std::set<EventKey> keys;
    for (const auto& [key, notes] : snapshot.records)
        keys.insert(key);
    for (const auto& [key, notes] : now)
        keys.insert(key);
    for (const auto& [key, note] : outcome.lab)
        keys.insert(key);

    // The state of a key in a set of events or records: nullopt where it is absent.
    using State = std::optional<EventNote>;
    // For ServiceEvents the state is the key's note; for EventRecords it is the last note. The
    // outer nullopt means the key is absent, and an inner nullopt means it is present without a
    // note.
    const auto stateIn = [](const auto& set, const EventKey& key) -> State {
        const auto found = set.find(key);
        if (found == set.end()) return std::nullopt;
        if constexpr (std::is_same_v<std::decay_t<decltype(set)>, ServiceEvents>) {
            return found->second;
        } else {
            return found->second.back();
        }
    };
    const auto notesIn = [](const EventRecords& records, const EventKey& key) {
        const auto found = records.find(key);
        return found == records.end() ? std::vector<EventNote>() : found->second;
    };

    EventBase base{outcome.labId, std::nullopt, {}};
    RecordStore newNotes(store.fields());
    RecordStore added(store.fields());
    std::vector<RecordUpdate> updates;
    std::vector<size_t> deletions;
    for (const EventKey& key : keys) {
        const State lab = stateIn(outcome.lab, key);
        // The whole note lists are compared, so any edit among several records of a key counts.
        if (notesIn(snapshot.records, key) != notesIn(now, key)) {
            // Changed here since the snapshot: left for the next synchronisation. Where the
            // lab holds what the snapshot held, both agree on it and the change here starts
            // from it; else the agreement stays the earlier base's.
            const State agreed = lab == stateIn(snapshot.records, key)
                                     ? lab
                                     : (earlier != nullptr ? stateIn(*earlier, key) : State());
            if (agreed) base.events.emplace_hint(base.events.end(), key, *agreed);
            // Counted only where the lab differs from the log now.
            if (lab != stateIn(now, key)) ++done.heldBack;
            continue;
        }
        // For a key untouched here, the log takes the lab's state: the first record takes the
        // lab's note, or a record is added, and every further record is deleted. When the lab
        // lacks the key, keep stays 0 and all its records go. Example: three records and a lab
        // note leave the first updated and delete two.
        const auto here = positions.find(key);
        const size_t count = here == positions.end() ? 0 : here->second.size();
        size_t keep = 0;
        if (lab) {
            base.events.emplace_hint(base.events.end(), key, *lab);
            keep = 1;
            if (count == 0) {
                fields.set(layout, added.record(added.addVersion(RowState::kInserted)), key, *lab);
            } else {
                const size_t p = here->second[0];
                if (fields.noteOf(layout, store.record(order[p])) != *lab) {
                    const uint32_t v = newNotes.addVersion(0, store.record(order[p]));
                    fields.setNote(layout, newNotes.record(v), *lab);
                    updates.push_back({p, newNotes.record(v)});
                }
            }
        }
        for (size_t i = keep; i < count; ++i)
            deletions.push_back(here->second[i]);
    }
    // All updates, deletions and additions are applied in one call.
    log.applyChanges(updates, deletions, added);
    done.added = added.versionCount();
    done.updated = updates.size();
    done.deleted = deletions.size();
    // A log that never agreed with a lab and has nothing to agree on now keeps no base, so
    // that nothing is written for it.
    done.baseChanged =
        snapshot.base ? snapshot.base->labId != base.labId || snapshot.base->events != base.events
                      : !base.events.empty();
    next = std::move(base);
    return done;
}

std::string eventSyncSummary(const EventsSent& sent, const EventsReceived& received) {
    return "Service log: sent " + std::to_string(sent.added) + " added, " +
           std::to_string(sent.updated) + " updated, " + std::to_string(sent.unchanged) +
           " unchanged, " + std::to_string(sent.edited) + " edited, " +
           std::to_string(sent.deleted) +
           " deleted; conflicts: " + std::to_string(sent.conflicts.size()) +
           ".\nReceived: " + std::to_string(received.added) + " added, " +
           std::to_string(received.updated) + " updated, " + std::to_string(received.deleted) +
           " deleted.";
}

// A note is quoted so that it reads apart from the words "no note".
std::string conflictNoteText(const EventNote& note) {
    if (!note) return "no note";
    return '\'' + tableBytesToUtf8(*note) + '\'';
}

// Reads as the key, then "here" with the local note or "deleted", then the lab's side, then the
// last change when history gave one.
std::string eventConflictText(const EventConflict& c) {
    std::string line = tableBytesToUtf8(c.key.machineId) + ' ' + formatIsoMilliseconds(c.key.time) +
                       " amplifier " + std::to_string(c.key.amplifier) + ' ' +
                       tableBytesToUtf8(c.key.kind) + ": here ";
    line += c.deletedHere ? "deleted" : conflictNoteText(c.noteHere);
    line += c.labHolds ? ", in the lab " + conflictNoteText(c.labNote) : ", deleted in the lab";
    if (!c.changedBy.empty()) line += " (changed by " + c.changedBy + " at " + c.changedAt + ")";
    return line;
}

EventSyncReport synchroniseEventFile(LabConnection& connection, Table& log,
                                     const std::filesystem::path& logFile,
                                     const std::function<void()>& save) {
    // The lab is reached only in exchangeEvents; the log is saved, with the new base, only when
    // receiving changed something.
    const std::optional<EventBase> base = loadEventBase(logFile, log);
    const EventSnapshot snapshot = snapshotEvents(log, base);
    const EventsOutcome outcome = exchangeEvents(connection, snapshot);
    EventSyncReport report;
    report.full = outcome.full;
    report.sent = outcome.sent;
    EventBase next;
    report.received = applyEventsFromLab(log, snapshot, outcome, next);
    if (report.received.changed()) saveWithEventBase(log, logFile, next, base, save);
    return report;
}

}  // namespace varnello::lab
