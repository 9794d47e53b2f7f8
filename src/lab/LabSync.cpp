/*
 * Synchronises a gain records table with the lab database by batches of its change log.
 * exchangeWithLab checks the lab's identity against the snapshot's stand. It then sends the
 * snapshot's planned changes through a temporary table filled by binary COPY, and reads back
 * either every lab record or only the keys whose history changed since the stand's mark.
 * applyFromLab turns those lab rows into edits, deletes and appends on the Table, holds back keys
 * changed locally since the snapshot, and replaces the stand with one recording what was settled
 * and received. synchroniseTableFile runs that sequence for one table file, reading and writing
 * the stands kept beside it.
 */
#include "lab/LabSync.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <unordered_set>

#include "common/Fnv1a.h"
#include "common/IsoDateText.h"
#include "common/TableBytes.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/packet/PacketValues.h"
#include "lab/CopyBinary.h"
#include "lab/GainCopy.h"
#include "lab/LabConnection.h"
#include "lab/LabGain.h"

namespace varnello::lab {

namespace {

// When the row of this table's last batch exists, FOR UPDATE keeps it locked until commit, so a
// second synchronisation of the same table reads it only after the first has committed.
constexpr const char* kLastBatch =
    "SELECT batch_from, batch_to, batch_hash FROM varnello.client_stands"
    " WHERE table_id = $1::uuid FOR UPDATE";

// The columns match the rows outgoingData writes: op, key, the value the change started from, the
// value it leaves, and the source row. ON COMMIT DROP ties the table to one transaction, so each
// attempt creates it afresh.
constexpr const char* kOutgoing =
    "CREATE TEMP TABLE varnello_outgoing (op integer, machine_id text, gain_time timestamp(3),"
    " amplifier integer, start_value double precision, new_value double precision,"
    " source_row integer) ON COMMIT DROP";

// Filled with the binary rows that outgoingData builds.
constexpr const char* kCopyOutgoing = "COPY varnello_outgoing FROM STDIN (FORMAT binary)";

// Instruments named by base rows or inserts (op 1 or 2) are added first, skipping any the lab
// already lists, so the gain record inserts below find them there.
constexpr const char* kOutgoingInstruments =
    "INSERT INTO varnello.instruments (machine_id) SELECT DISTINCT machine_id"
    " FROM varnello_outgoing WHERE op IN (1, 2) ON CONFLICT DO NOTHING";

// Joins two aliases on the three key columns; it is undefined again after the last query that uses
// it.
#define VARNELLO_SAME_KEY(a, b)                                                     \
    a ".machine_id = " b ".machine_id AND " a ".gain_time = " b ".gain_time AND " a \
      ".amplifier = " b ".amplifier"

// Edits and deletes apply only where the lab still holds the value they started from.
constexpr const char* kSendDeletes =
    "WITH gone AS (DELETE FROM varnello.gain_records g USING varnello_outgoing o"
    " WHERE o.op = 4 AND " VARNELLO_SAME_KEY("g", "o")
    " AND g.gain_value IS NOT DISTINCT FROM o.start_value RETURNING 1)"
    " SELECT count(*) FROM gone";

// An edit applies only where the lab still holds its start value, and it is counted only where the
// value or source row actually changes. A lab that already holds the result is therefore not
// counted as edited. IS NOT DISTINCT FROM lets two NULL values compare as equal.
constexpr const char* kSendUpdates =
    "WITH changed AS (UPDATE varnello.gain_records g SET gain_value = o.new_value,"
    " source_row = o.source_row, changed_by = session_user, changed_at = clock_timestamp()"
    " FROM varnello_outgoing o WHERE o.op = 3 AND " VARNELLO_SAME_KEY("g", "o")
    " AND g.gain_value IS NOT DISTINCT FROM o.start_value"
    " AND (g.gain_value IS DISTINCT FROM o.new_value OR g.source_row IS DISTINCT FROM o.source_row)"
    " RETURNING 1) SELECT count(*) FROM changed";

// An edit or delete that did not apply, and whose record the lab does not already hold as the
// change would have left it.
constexpr const char* kConflicts =
    "CREATE TEMP TABLE varnello_conflicts ON COMMIT DROP AS"
    " SELECT o.op, o.machine_id, o.gain_time, o.amplifier, o.new_value,"
    "  g.machine_id IS NOT NULL AS lab_holds, g.gain_value AS lab_value"
    " FROM varnello_outgoing o LEFT JOIN varnello.gain_records g ON " VARNELLO_SAME_KEY("g", "o")
    " WHERE (o.op = 4 AND g.machine_id IS NOT NULL)"
    "  OR (o.op = 3 AND (g.machine_id IS NULL OR g.gain_value IS DISTINCT FROM o.new_value))";

// Passes the conflicting changes to varnello.record_rejected as parallel arrays, one element per
// conflict, with a NULL new value for deletes. HAVING count(*) > 0 yields no row, and so no call,
// when there is no conflict.
constexpr const char* kRecordRejected =
    "SELECT varnello.record_rejected(array_agg(CASE op WHEN 3 THEN 'UPDATE' ELSE 'DELETE' END),"
    " array_agg(machine_id), array_agg(gain_time), array_agg(amplifier), array_agg(lab_value),"
    " array_agg(CASE op WHEN 3 THEN new_value END)) FROM varnello_conflicts HAVING count(*) > 0";

// Lists the conflicts for the caller, each with the newest INSERT, UPDATE or DELETE history row of
// its key. The LEFT JOIN LATERAL keeps a conflict that has no such row; its user and time then
// come back NULL.
constexpr const char* kConflictList =
    "SELECT c.op, c.machine_id, to_char(c.gain_time, 'YYYY-MM-DD\"T\"HH24:MI:SS.MS'),"
    " c.amplifier, c.new_value, c.lab_holds, c.lab_value, h.db_user,"
    " to_char(h.changed_at, 'YYYY-MM-DD\"T\"HH24:MI:SS.MSOF')"
    " FROM varnello_conflicts c LEFT JOIN LATERAL (SELECT db_user, changed_at"
    "  FROM varnello.gain_history h WHERE " VARNELLO_SAME_KEY("h", "c")
    "  AND h.operation IN ('INSERT', 'UPDATE', 'DELETE') ORDER BY h.id DESC LIMIT 1) h ON true"
    " ORDER BY c.machine_id, c.gain_time, c.amplifier";

// Inserts records new here. Where the lab already holds the key, it takes the sent value only when
// that value differs. xmax = 0 marks a row that was truly inserted, which splits the result into
// added and updated counts. A key whose value already matches returns no row.
constexpr const char* kSendInserts =
    "WITH merged AS ("
    " INSERT INTO varnello.gain_records AS g (machine_id, gain_time, amplifier, gain_value,"
    "  source_row)"
    " SELECT machine_id, gain_time, amplifier, new_value, source_row FROM varnello_outgoing"
    " WHERE op = 2 ORDER BY machine_id, gain_time, amplifier"
    " ON CONFLICT (machine_id, gain_time, amplifier) DO UPDATE SET"
    "  gain_value = excluded.gain_value, source_row = excluded.source_row,"
    "  changed_by = session_user, changed_at = clock_timestamp()"
    " WHERE g.gain_value IS DISTINCT FROM excluded.gain_value"
    " RETURNING xmax = 0 AS added)"
    " SELECT count(*) FILTER (WHERE added), count(*) FILTER (WHERE NOT added) FROM merged";

// Base rows (op 1) only fill keys the lab lacks; they never overwrite a lab value.
constexpr const char* kSendBase =
    "WITH added AS ("
    " INSERT INTO varnello.gain_records (machine_id, gain_time, amplifier, gain_value, source_row)"
    " SELECT machine_id, gain_time, amplifier, new_value, source_row FROM varnello_outgoing"
    " WHERE op = 1 ORDER BY machine_id, gain_time, amplifier ON CONFLICT DO NOTHING RETURNING 1)"
    " SELECT count(*) FROM added";

// Records the batch just sent, with its log range and hash, under the table's identity; the next
// sendChanges compares against it.
constexpr const char* kKeepBatch =
    "INSERT INTO varnello.client_stands AS c (table_id, batch_from, batch_to, batch_hash)"
    " VALUES ($1::uuid, $2::bigint, $3::bigint, $4::bigint) ON CONFLICT (table_id) DO UPDATE SET"
    " batch_from = excluded.batch_from, batch_to = excluded.batch_to,"
    " batch_hash = excluded.batch_hash, db_user = session_user, updated_at = clock_timestamp()";

// coalesce gives 0 when the history is empty.
constexpr const char* kLatestChange = "SELECT coalesce(max(id), 0) FROM varnello.gain_history";

// These settings are transaction-local (third argument true); kReceiveChanges reads them back with
// current_setting.
constexpr const char* kChooseChanges =
    "SELECT set_config('varnello.since', $1, true), set_config('varnello.until', $2, true)";

// Returns each distinct key with a history row in the id range (since, until], left-joined to its
// current record. The last column is false for a key the lab no longer holds, and its value and
// row are then NULL.
constexpr const char* kReceiveChanges =
    "COPY (SELECT k.machine_id, k.gain_time, k.amplifier, g.gain_value, g.source_row,"
    " g.machine_id IS NOT NULL FROM (SELECT DISTINCT machine_id, gain_time, amplifier"
    "  FROM varnello.gain_history WHERE id > current_setting('varnello.since')::bigint"
    "  AND id <= current_setting('varnello.until')::bigint) k"
    " LEFT JOIN varnello.gain_records g ON " VARNELLO_SAME_KEY(
        "g", "k") " ORDER BY 1, 2, 3) TO STDOUT (FORMAT binary)";

// Returns every lab record in key order, with the last column always true.
constexpr const char* kReceiveAll =
    "COPY (SELECT machine_id, gain_time, amplifier, gain_value, source_row, true"
    " FROM varnello.gain_records ORDER BY 1, 2, 3) TO STDOUT (FORMAT binary)";

#undef VARNELLO_SAME_KEY

// Reads a column in text format: NULL gives none, anything else gives strtod's reading of the
// text.
std::optional<double> numberAt(const PGresult* result, int row, int column) {
    if (PQgetisnull(result, row, column)) return std::nullopt;
    return std::strtod(PQgetvalue(result, row, column), nullptr);
}

// The binary COPY rows of the changes to send.
std::string outgoingData(const SyncSnapshot& snapshot, const std::vector<SyncOp>& ops) {
    const RecordStore& versions = snapshot.versions;
    const RecordLayout& layout = versions.layout();
    const GainKeyFields fields(versions.fields());
    CopyWriter copy;
    copy.reserve(ops.size() * 80);
    const auto addValue = [&](const std::byte* r) {
        if (layout.isNull(r, fields.value)) {
            copy.addNull();
        } else {
            copy.addFloat(valueAsStored(layout.getFloat(r, fields.value)));
        }
    };
    for (const SyncOp& op : ops) {
        const bool hasStart = op.kind == SyncOpKind::Update || op.kind == SyncOpKind::Delete;
        const bool hasEnd = op.kind != SyncOpKind::Delete;
        // A delete has no end version, so its key is read from the start version; every other op
        // reads its key from the end version.
        const std::byte* key = versions.record(hasEnd ? op.end : op.start);
        // Seven fields in the order of varnello_outgoing's columns: op, instrument as UTF-8, time
        // in the lab's microseconds, amplifier, start value, new value, source row.
        copy.beginRow(7);
        copy.addInteger(static_cast<int32_t>(op.kind));
        copy.addText(tableBytesToUtf8(layout.getString(key, fields.machine)));
        copy.addTimestamp(labMicroseconds(layout.getMilliseconds(key, fields.date)));
        copy.addInteger(layout.getInteger(key, fields.amplifier));
        // Only updates and deletes carry the value they started from, which the lab compares
        // against before applying them.
        if (hasStart) {
            addValue(versions.record(op.start));
        } else {
            copy.addNull();
        }
        if (hasEnd) {
            const std::byte* r = versions.record(op.end);
            addValue(r);
            if (layout.isNull(r, fields.row)) {
                copy.addNull();
            } else {
                copy.addInteger(layout.getInteger(r, fields.row));
            }
        } else {
            // A delete leaves neither a value nor a source row.
            copy.addNull();
            copy.addNull();
        }
    }
    return copy.finish();
}

// The columns follow kConflictList's select list. PQgetvalue returns an empty string for NULL, so
// a conflict without a history row gets an empty user, which conflictText uses to leave out the
// changed-by part.
std::vector<SyncConflict> conflictsOf(const LabConnection& connection, const PGresult* result) {
    std::vector<SyncConflict> conflicts;
    for (int row = 0; row < PQntuples(result); ++row) {
        SyncConflict conflict;
        conflict.deletedHere = integerAt(result, row, 0) == 4;
        conflict.machineId = utf8ToTableBytes(PQgetvalue(result, row, 1));
        conflict.time = millisecondsAt(connection, result, row, 2);
        conflict.amplifier = static_cast<int32_t>(integerAt(result, row, 3));
        conflict.valueHere = numberAt(result, row, 4);
        // Booleans come back in text form as 't' or 'f'.
        conflict.labHolds = std::string_view(PQgetvalue(result, row, 5)) == "t";
        conflict.labValue = numberAt(result, row, 6);
        conflict.changedBy = PQgetvalue(result, row, 7);
        conflict.changedAt = PQgetvalue(result, row, 8);
        conflicts.push_back(std::move(conflict));
    }
    return conflicts;
}

// Sends the changes of the snapshot the lab has not taken yet, in one transaction.
SyncSent sendChanges(LabConnection& connection, const SyncSnapshot& snapshot,
                     const std::string& tableId) {
    SyncSent sent;
    withRetries([&] {
        // The counts are reset at the start of each attempt, so a repeated attempt does not carry
        // the counts of one that failed.
        sent = SyncSent();
        LabTransaction transaction(connection);
        // The writers' turn is taken before the batch row is read and locked.
        connection.exec(kTakeWritersTurn);
        const std::array<std::optional<std::string>, 1> table{tableId};
        const PgResult last = connection.exec(kLastBatch, table);
        // A batch the lab took after which this table stopped before it knew: not sent again.
        uint32_t from = snapshot.from;
        if (PQntuples(last.get()) == 1) {
            const int64_t batchFrom = integerAt(last.get(), 0, 0);
            const int64_t batchTo = integerAt(last.get(), 0, 1);
            // For example, with snapshot.from 10 and logEnd 25, a lab row (10, 18, h) where the
            // hash of entries 10 to 18 equals h shows the lab already committed up to 18, so
            // planning starts at 18.
            if (batchFrom == from && batchTo > from && batchTo <= snapshot.logEnd &&
                batchHash(snapshot, from, static_cast<uint32_t>(batchTo)) ==
                    integerAt(last.get(), 0, 2)) {
                from = static_cast<uint32_t>(batchTo);
            }
        }
        const std::vector<SyncOp> ops = plannedChanges(snapshot, from);
        // With nothing to send, the lambda returns without reaching the commit below.
        if (ops.empty()) return;
        connection.exec(kRoomForBatches);
        connection.exec(kOutgoing);
        connection.copyIn(kCopyOutgoing, outgoingData(snapshot, ops), {});
        // Gives the planner row counts for the freshly filled temporary table before the joins
        // below.
        connection.exec("ANALYZE varnello_outgoing");
        connection.exec(kOutgoingInstruments);
        // Deletes and edits run first so that the conflict query sees the lab after them; a change
        // that applied no longer looks like a conflict.
        sent.deleted = static_cast<size_t>(integerAt(connection.exec(kSendDeletes).get(), 0, 0));
        sent.edited = static_cast<size_t>(integerAt(connection.exec(kSendUpdates).get(), 0, 0));
        connection.exec(kConflicts);
        // The rejected changes are recorded before the inserts run.
        connection.exec(kRecordRejected);
        sent.conflicts = conflictsOf(connection, connection.exec(kConflictList).get());
        const PgResult merged = connection.exec(kSendInserts);
        sent.added = static_cast<size_t>(integerAt(merged.get(), 0, 0));
        sent.updated = static_cast<size_t>(integerAt(merged.get(), 0, 1));
        // Base rows count as added only where the lab lacked their key.
        sent.added += static_cast<size_t>(integerAt(connection.exec(kSendBase).get(), 0, 0));
        const size_t inserts = static_cast<size_t>(std::ranges::count_if(ops, [](const SyncOp& op) {
            return op.kind == SyncOpKind::Insert || op.kind == SyncOpKind::Base;
        }));
        // Counts the inserts and base rows that neither added nor changed a lab record. For
        // example, 5 such ops with 3 added and 1 updated leave 1 unchanged.
        sent.unchanged = inserts - sent.added - sent.updated;
        // The recorded batch runs from `from`, which may be past snapshot.from, to the log's end,
        // together with the hash of those entries.
        const std::array<std::optional<std::string>, 4> batch{
            tableId, std::to_string(from), std::to_string(snapshot.logEnd),
            std::to_string(batchHash(snapshot, from, snapshot.logEnd))};
        connection.exec(kKeepBatch, batch);
        transaction.commit();
    });
    return sent;
}

// Fills outcome.received with the lab's rows: every record when whole is set, otherwise only the
// keys changed in history after `since`.
void receiveChanges(LabConnection& connection, bool whole, int64_t since, SyncOutcome& outcome) {
    outcome.received = RecordStore(gainDataFields());
    outcome.whole = whole;
    // Repeatable read makes the latest history id and the COPY see one snapshot, so receivedUpTo
    // covers exactly what is copied.
    LabTransaction transaction(connection, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    outcome.receivedUpTo = latestLabChange(connection);
    // When nothing is newer than the last mark, received stays empty and no COPY runs.
    if (!whole && outcome.receivedUpTo <= since) {
        transaction.commit();
        return;
    }
    if (!whole) {
        const std::array<std::optional<std::string>, 2> range{std::to_string(since),
                                                              std::to_string(outcome.receivedUpTo)};
        connection.exec(kChooseChanges, range);
    }
    GainCopyReader reader(outcome.received, true);
    try {
        connection.copyOut(whole ? kReceiveAll : kReceiveChanges,
                           [&](std::string_view piece) { reader.feed(piece); });
        reader.finish();
    } catch (const CopyFormatError& error) {
        throw LabError("The lab database " + connection.server() +
                       " sent gain records that could not be read: " + error.what);
    }
    transaction.commit();
}

// A key of a gain record: instrument (table bytes), date-time and amplifier.
struct GainKey {
    // This views the record's string, so a key must not outlive the record it was read from.
    std::string_view machine;
    int64_t time;
    int32_t amplifier;
    friend bool operator==(const GainKey&, const GainKey&) = default;
};

// Hashes the instrument bytes, time and amplifier with FNV-1a. Different keys can share a hash, so
// code that acts on one key also compares the whole GainKey.
uint64_t hashOf(const GainKey& key) {
    Fnv1a hash;
    hash.add(key.machine.data(), key.machine.size());
    hash.addValue(key.time);
    hash.addValue(key.amplifier);
    return hash.value();
}

// Both hold the same value and source row, the value compared as the table file writes it.
bool sameValues(const RecordLayout& a, const std::byte* ra, const GainKeyFields& fa,
                const RecordLayout& b, const std::byte* rb, const GainKeyFields& fb) {
    // Two NULL values count as equal; a NULL and a number do not.
    if (a.isNull(ra, fa.value) != b.isNull(rb, fb.value)) return false;
    if (!a.isNull(ra, fa.value) &&
        valueAsStored(a.getFloat(ra, fa.value)) != valueAsStored(b.getFloat(rb, fb.value)))
        return false;
    if (a.isNull(ra, fa.row) != b.isNull(rb, fb.row)) return false;
    return a.isNull(ra, fa.row) || a.getInteger(ra, fa.row) == b.getInteger(rb, fb.row);
}

}  // namespace

std::string labIdentity(LabConnection& connection) {
    const PgResult result = connection.exec("SELECT lab_id::text FROM varnello.lab_identity");
    // Exactly one identity row is required; any other count fails with a LabError naming the
    // server.
    if (PQntuples(result.get()) != 1) {
        throw LabError("The lab database " + connection.server() +
                       " has no identity; run 'varnello-cli lab init'");
    }
    return PQgetvalue(result.get(), 0, 0);
}

int64_t latestLabChange(LabConnection& connection) {
    return integerAt(connection.exec(kLatestChange).get(), 0, 0);
}

SyncOutcome exchangeWithLab(LabConnection& connection, const SyncSnapshot& snapshot) {
    SyncOutcome outcome;
    outcome.labId = labIdentity(connection);
    // A stand from another lab stops the exchange here with otherLab set: nothing is sent or
    // received.
    if (!snapshot.full && snapshot.stand.labId != outcome.labId) {
        outcome.otherLab = true;
        return outcome;
    }
    // A full synchronisation gets a new table identity, which kKeepBatch then records.
    outcome.tableId = snapshot.full ? newSyncIdentity() : snapshot.stand.tableId;
    // A snapshot that is not full and has nothing past its sent point skips sending but still
    // receives.
    if (snapshot.full || snapshot.from < snapshot.logEnd)
        outcome.sent = sendChanges(connection, snapshot, outcome.tableId);
    // `since` is the stand's mark; receiveChanges ignores it when the snapshot is full.
    receiveChanges(connection, snapshot.full, snapshot.stand.received, outcome);
    return outcome;
}

SyncReceived applyFromLab(Table& gain, const SyncSnapshot& snapshot, const SyncOutcome& outcome,
                          SyncStand& stand) {
    SyncReceived done;
    const RecordStore& store = gain.store();
    const std::vector<LogEntry>& log = store.changeLog();
    // If the log is shorter than the snapshot's end, or its mark there differs, the table was
    // replaced since the snapshot. Nothing is then applied and the stand is left as it was.
    if (log.size() < snapshot.logEnd || logMark(store, snapshot.logEnd) != snapshot.logMark) {
        done.tableReplaced = true;
        return done;
    }
    const RecordLayout& layout = store.layout();
    const GainKeyFields fields(store.fields());
    const auto keyOf = [&](const RecordLayout& l, const GainKeyFields& f, const std::byte* r) {
        return GainKey{l.getString(r, f.machine), l.getMilliseconds(r, f.date),
                       l.getInteger(r, f.amplifier)};
    };

    // Records changed here since the snapshot keep their changes: those go next time.
    const bool sameLab = stand.labId == outcome.labId;
    // Collects the key hashes touched by log entries after the snapshot. Both the new version and
    // the one it replaced are counted, so a record moved from one key to another holds back both
    // keys. Entries marked as the lab's, from the same lab, are skipped.
    std::unordered_set<uint64_t> changedHere;
    for (uint32_t i = snapshot.logEnd; i < log.size(); ++i) {
        if (sameLab && stand.isFromLab(i)) continue;
        for (const uint32_t number : {log[i].record, log[i].earlier}) {
            // Version numbers are 1-based, with 0 meaning none.
            if (number == 0 || number > store.versionCount()) continue;
            const std::byte* r = store.record(number - 1);
            if (fields.complete(layout, r)) changedHere.insert(hashOf(keyOf(layout, fields, r)));
        }
    }

    // The current records with a whole key, by the hash of their key: all of them when the
    // whole lab came, else those whose key hash is one of the keys received.
    const RecordStore& received = outcome.received;
    const RecordLayout& labLayout = received.layout();
    const GainKeyFields labFields(received.fields());
    const std::vector<uint32_t>& order = gain.order();
    std::vector<std::pair<uint64_t, uint32_t>> byKey;
    // With nothing received and no whole copy, no local key can be touched, so the index stays
    // empty.
    if (received.versionCount() > 0 || outcome.whole) {
        std::unordered_set<uint64_t> wanted;
        if (!outcome.whole) {
            wanted.reserve(received.versionCount());
            for (uint32_t i = 0; i < received.versionCount(); ++i)
                wanted.insert(hashOf(keyOf(labLayout, labFields, received.record(i))));
        }
        // The positions stored are indices into gain.order(), not version numbers.
        for (uint32_t p = 0; p < order.size(); ++p) {
            const std::byte* r = store.record(order[p]);
            if (!fields.complete(layout, r)) continue;
            const uint64_t hash = hashOf(keyOf(layout, fields, r));
            if (outcome.whole || wanted.contains(hash)) byKey.emplace_back(hash, p);
        }
        // Sorting by hash lets each lab key find its local records with equal_range.
        std::ranges::sort(byKey);
    }

    RecordStore newValues(store.fields());
    RecordStore added(store.fields());
    std::vector<std::pair<size_t, uint32_t>> updated;  // position, index in newValues
    std::vector<size_t> deletions;
    // Only a whole copy tracks which local records a lab row matched.
    std::vector<bool> matched(outcome.whole ? order.size() : 0, false);
    const auto copyFromLab = [&](std::byte* to, const std::byte* from) {
        layout.setString(to, fields.machine, labLayout.getString(from, labFields.machine));
        layout.setMilliseconds(to, fields.date, labLayout.getMilliseconds(from, labFields.date));
        layout.setInteger(to, fields.amplifier, labLayout.getInteger(from, labFields.amplifier));
        if (labLayout.isNull(from, labFields.value)) {
            layout.setNull(to, fields.value);
        } else {
            layout.setFloat(to, fields.value, labLayout.getFloat(from, labFields.value));
        }
        if (labLayout.isNull(from, labFields.row)) {
            layout.setNull(to, fields.row);
        } else {
            layout.setInteger(to, fields.row, labLayout.getInteger(from, labFields.row));
        }
    };
    std::vector<uint32_t> here;  // the local positions of one key
    for (uint32_t i = 0; i < received.versionCount(); ++i) {
        const std::byte* lab = received.record(i);
        const GainKey key = keyOf(labLayout, labFields, lab);
        const uint64_t hash = hashOf(key);
        const auto [first, last] =
            std::equal_range(byKey.begin(), byKey.end(), std::pair<uint64_t, uint32_t>(hash, 0),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        here.clear();
        for (auto e = first; e != last; ++e) {
            // A matching hash is confirmed against the whole key.
            if (keyOf(layout, fields, store.record(order[e->second])) == key)
                here.push_back(e->second);
        }
        for (const uint32_t p : here) {
            // Records are marked even when their key is held back, so the whole-copy pass below
            // does not delete them.
            if (outcome.whole) matched[p] = true;
        }
        // A held-back key keeps its local changes. A hash collision also lands here; it only
        // delays the lab's change, which comes again because next.received stays at the earlier
        // mark.
        if (changedHere.contains(hash)) {
            ++done.heldBack;
            continue;
        }
        const bool labHolds = received.rowState(i) == RowState::kInserted;
        // `keep` is the number of local records of the key that survive: one where the lab holds
        // the key, none where it does not. For example, if the lab holds the key with value 5 and
        // the table has it at positions 3 and 7 with 4, position 3 is updated to 5 and position 7
        // is deleted.
        size_t keep = 0;
        if (labHolds) {
            keep = 1;
            if (here.empty()) {
                copyFromLab(added.record(added.addVersion(RowState::kInserted)), lab);
            } else if (!sameValues(layout, store.record(order[here[0]]), fields, labLayout, lab,
                                   labFields)) {
                // The new version starts as a copy of the local record, so fields that copyFromLab
                // does not set keep their values; it then takes the lab's fields.
                const uint32_t v = newValues.addVersion(0, store.record(order[here[0]]));
                copyFromLab(newValues.record(v), lab);
                updated.emplace_back(here[0], v);
            }
        }
        for (size_t j = keep; j < here.size(); ++j)
            deletions.push_back(here[j]);
    }
    // When the whole lab was received, a complete-key local record that no lab row matched and
    // that was not changed here is gone from the lab, so it is deleted.
    if (outcome.whole) {
        for (const auto& [hash, p] : byKey) {
            if (!matched[p] && !changedHere.contains(hash)) deletions.push_back(p);
        }
    }

    std::vector<RecordUpdate> updates;
    updates.reserve(updated.size());
    for (const auto& [position, v] : updated)
        updates.push_back({position, newValues.record(v)});
    // The log size before applying lets the entries that applyChanges adds be marked as the lab's
    // below.
    const uint32_t before = static_cast<uint32_t>(log.size());
    gain.applyChanges(updates, deletions, added);
    done.updated = updates.size();
    done.deleted = deletions.size();
    done.added = added.versionCount();

    SyncStand next;
    next.labId = outcome.labId;
    next.tableId = outcome.tableId;
    // A lab change held back for an edit made here meanwhile is received again next time, as
    // are the others since the earlier mark (those change nothing now): the edit may yet come
    // to nothing, and the lab's change must not be lost then.
    next.received =
        done.heldBack == 0 ? outcome.receivedUpTo : (snapshot.full ? 0 : snapshot.stand.received);
    // The snapshot's end becomes settled. Earlier lab-marked ranges from the same lab are kept
    // only where they start at or after that point.
    next.settled = snapshot.logEnd;
    if (sameLab) {
        for (const auto& range : stand.fromLab) {
            if (range.first >= snapshot.logEnd) next.fromLab.push_back(range);
        }
    }
    // Marks the entries of this applying as the lab's, so the next synchronisation does not treat
    // them as changes made here.
    next.addFromLab(before, static_cast<uint32_t>(store.changeLog().size()), store);
    // The caller's stand is replaced only here; the early return above leaves it untouched.
    stand = std::move(next);
    return done;
}

std::string syncSummary(const SyncSent& sent, const SyncReceived& received) {
    return "Sent: " + std::to_string(sent.added) + " added, " + std::to_string(sent.updated) +
           " updated, " + std::to_string(sent.unchanged) + " unchanged, " +
           std::to_string(sent.edited) + " edited, " + std::to_string(sent.deleted) +
           " deleted; conflicts: " + std::to_string(sent.conflicts.size()) +
           ".\nReceived: " + std::to_string(received.added) + " added, " +
           std::to_string(received.updated) + " updated, " + std::to_string(received.deleted) +
           " deleted.";
}

// Gives "empty" for none, otherwise the number with '.' as the decimal separator.
std::string conflictValueText(const std::optional<double>& value) {
    if (!value) return "empty";
    char text[kMaxValueText];
    return std::string(text, formatFloatText(text, *value, '.'));
}

std::string conflictText(const SyncConflict& c) {
    std::string line = tableBytesToUtf8(c.machineId) + ' ' + formatIsoMilliseconds(c.time) +
                       " amplifier " + std::to_string(c.amplifier) + ": here ";
    line += c.deletedHere ? "deleted" : conflictValueText(c.valueHere);
    line += c.labHolds ? ", in the lab " + conflictValueText(c.labValue) : ", deleted in the lab";
    // This part is left out when the lab's history had no row for the key.
    if (!c.changedBy.empty()) line += " (changed by " + c.changedBy + " at " + c.changedAt + ")";
    return line;
}

// Makes the snapshot send nothing: with from at logEnd, exchangeWithLab skips sendChanges unless
// the snapshot is full.
void sendNothing(SyncSnapshot& snapshot) {
    snapshot.from = snapshot.logEnd;
    snapshot.entries.clear();
    snapshot.baseRecords = 0;
}

SyncReport synchroniseTableFile(LabConnection& connection, Table& gain,
                                const std::filesystem::path& tableFile,
                                const std::function<void()>& save) {
    // Reads the stands kept beside the file; fittingStand chooses among them using this lab's
    // identity and the table's current store.
    std::vector<SyncStand> stands = readStands(tableFile);
    const std::string labId = labIdentity(connection);
    const std::optional<SyncStand> stand = fittingStand(stands, labId, gain.store());
    const SyncSnapshot snapshot = snapshotForSync(gain, stand);
    SyncReport report;
    report.full = snapshot.full;
    const SyncOutcome outcome = exchangeWithLab(connection, snapshot);
    report.sent = outcome.sent;
    // Without a stand, applyFromLab starts from an empty one.
    SyncStand next = stand.value_or(SyncStand());
    const size_t logBefore = gain.store().changeLog().size();
    report.received = applyFromLab(gain, snapshot, outcome, next);
    // The table is saved only when applying added log entries: the stand is then offered and
    // written before save(). In every case the stands are written again after keepStand.
    if (gain.store().changeLog().size() != logBefore) {
        offerStand(stands, next);
        writeStands(tableFile, stands);
        save();
    }
    keepStand(stands, next);
    writeStands(tableFile, stands);
    return report;
}

}  // namespace varnello::lab
