/*
 * Turns a gain table's change log into the changes a synchronisation sends. takeSnapshot copies
 * the log entries since the stand's settled index, with every record version they name; for a full
 * synchronisation it also copies the records untouched by inserts or modifies. plannedChanges and
 * batchHash then work on that copy alone. plannedChanges joins each record's entries into one
 * start-to-end piece, turns the pieces into Base, Insert, Update and Delete operations, then sorts
 * them by kind and key and drops duplicates. changesToSend runs the same plan without base
 * records, only to count it.
 */
#include "lab/SyncChanges.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <tuple>

#include "common/Fnv1a.h"
#include "datastore/Table.h"

namespace varnello::lab {

namespace {

// Record numbers in log entries count from 1, so 0 can mark "no version"; number n is record n - 1
// of the store.
constexpr uint32_t kNone = 0;  // no record number

SyncSnapshot takeSnapshot(const Table& gain, const std::optional<SyncStand>& stand, bool withBase) {
    const RecordStore& store = gain.store();
    const std::vector<LogEntry>& log = store.changeLog();
    SyncSnapshot snapshot;
    snapshot.versions = RecordStore(store.fields());
    // A snapshot is full when there is no stand or its log mark no longer matches; then from stays
    // 0 and the whole log is copied.
    snapshot.full = !stand || !standFits(*stand, store);
    if (!snapshot.full) {
        snapshot.stand = *stand;
        snapshot.from = stand->settled;
    }
    snapshot.logEnd = static_cast<uint32_t>(log.size());
    snapshot.logMark = logMark(store, snapshot.logEnd);
    if (snapshot.full && withBase) {
        for (const uint32_t v : gain.order()) {
            // Records marked inserted or modified are reached through log entries instead, so only
            // the untouched ones are copied as base records, at indices 0 to baseRecords - 1 of
            // versions.
            if ((store.rowState(v) & (RowState::kInserted | RowState::kModified)) != 0) continue;
            snapshot.versions.addVersion(0, store.record(v));
            ++snapshot.baseRecords;
        }
    }
    // Each named version is copied once; copyOf maps its record number to its index in versions,
    // so later passes never read the table.
    const auto copy = [&](uint32_t number) {
        if (number == kNone || snapshot.copyOf.contains(number)) return;
        snapshot.copyOf.emplace(number, snapshot.versions.addVersion(0, store.record(number - 1)));
    };
    snapshot.entries.assign(log.begin() + snapshot.from, log.end());
    for (const LogEntry& entry : snapshot.entries) {
        // An entry naming a version beyond the store gets no copies here, and plannedChanges then
        // skips it too.
        if (entry.record > store.versionCount() || entry.earlier > store.versionCount()) continue;
        copy(entry.record);
        copy(entry.earlier);
    }
    return snapshot;
}

}  // namespace

GainKeyFields::GainKeyFields(const FieldList& fields)
    : machine(fieldPosition(fields, "MachineID")),
      date(fieldPosition(fields, "GainDateTime")),
      amplifier(fieldPosition(fields, "Amplifier")),
      value(fieldPosition(fields, "GainValue")),
      row(fieldPosition(fields, "iRow")) {}

SyncSnapshot snapshotForSync(const Table& gain, const std::optional<SyncStand>& stand) {
    return takeSnapshot(gain, stand, true);
}

std::vector<SyncOp> plannedChanges(const SyncSnapshot& snapshot, uint32_t from) {
    const RecordStore& versions = snapshot.versions;
    const RecordLayout& layout = versions.layout();
    const GainKeyFields fields(versions.fields());

    // Each record's unsent entries joined into one piece: what it held before them (kNone: it
    // did not exist) and what it holds after them (kNone: deleted).
    struct Piece {
        uint32_t start = kNone;
        uint32_t end = kNone;
    };
    std::vector<Piece> pieces;
    std::unordered_map<uint32_t, size_t> open;  // a piece's latest version -> the piece
    // Example: an insert of version 5, a modify 5 to 7 and a delete of 7 make one piece {kNone,
    // kNone}, which sends nothing; a modify 3 to 7 alone makes {3, 7}.
    for (uint32_t i = std::max(from, snapshot.from); i < snapshot.logEnd; ++i) {
        // Outside a full synchronisation, entries the stand notes as brought from the lab are not
        // sent back.
        if (!snapshot.full && snapshot.stand.isFromLab(i)) continue;
        const LogEntry& entry = snapshot.entries[i - snapshot.from];
        if (!snapshot.copyOf.contains(entry.record) ||
            (entry.earlier != kNone && !snapshot.copyOf.contains(entry.earlier)))
            continue;
        const auto continued = [&](uint32_t number) -> Piece* {
            const auto found = open.find(number);
            if (found == open.end()) return nullptr;
            Piece* piece = &pieces[found->second];
            open.erase(found);
            return piece;
        };
        // A modify continues the open piece whose latest version is its earlier one; a delete
        // names the deleted version in record and closes the piece without reopening it.
        switch (entry.kind) {
            case ChangeKind::kInsert:
                open[entry.record] = pieces.size();
                pieces.push_back({kNone, entry.record});
                break;
            case ChangeKind::kModify:
                if (Piece* piece = continued(entry.earlier)) {
                    piece->end = entry.record;
                    open[entry.record] = static_cast<size_t>(piece - pieces.data());
                } else {
                    open[entry.record] = pieces.size();
                    pieces.push_back({entry.earlier, entry.record});
                }
                break;
            case ChangeKind::kDelete:
                if (Piece* piece = continued(entry.record)) {
                    piece->end = kNone;
                } else {
                    pieces.push_back({entry.record, kNone});
                }
                break;
            default:
                break;
        }
    }

    // A version whose key is complete, as an index in versions; kNone + 0 is never one.
    const auto sendable = [&](uint32_t number) -> std::optional<uint32_t> {
        if (number == kNone) return std::nullopt;
        // at() cannot miss: the loop above only took entries whose versions were copied.
        const uint32_t index = snapshot.copyOf.at(number);
        // A start lacking a key field yields no Delete and an end lacking one no Insert, so a
        // record that loses a key field only gets a Delete.
        if (!fields.complete(layout, versions.record(index))) return std::nullopt;
        return index;
    };
    const auto keyOf = [&](uint32_t index) {
        const std::byte* r = versions.record(index);
        return std::tuple(layout.getString(r, fields.machine),
                          layout.getMilliseconds(r, fields.date),
                          layout.getInteger(r, fields.amplifier));
    };
    const auto sameField = [&](const std::byte* a, const std::byte* b, size_t field, size_t width) {
        // Two nulls count as equal, a null and a value as different; width 4 reads the field as an
        // integer, any other width as a float.
        if (layout.isNull(a, field) || layout.isNull(b, field))
            return layout.isNull(a, field) == layout.isNull(b, field);
        return width == 4 ? layout.getInteger(a, field) == layout.getInteger(b, field)
                          : layout.getFloat(a, field) == layout.getFloat(b, field);
    };

    std::vector<SyncOp> ops;
    for (uint32_t i = 0; i < snapshot.baseRecords; ++i) {
        if (fields.complete(layout, versions.record(i))) ops.push_back({SyncOpKind::Base, 0, i});
    }
    for (const Piece& piece : pieces) {
        const std::optional<uint32_t> start = sendable(piece.start);
        const std::optional<uint32_t> end = sendable(piece.end);
        // With the same key at both ends, an Update is sent only if the value or row differs, else
        // nothing; a changed key falls through to a Delete of the old key and an Insert of the
        // new.
        if (start && end && keyOf(*start) == keyOf(*end)) {
            const std::byte* a = versions.record(*start);
            const std::byte* b = versions.record(*end);
            if (!sameField(a, b, fields.value, 8) || !sameField(a, b, fields.row, 4))
                ops.push_back({SyncOpKind::Update, *start, *end});
            continue;
        }
        if (start) ops.push_back({SyncOpKind::Delete, *start, 0});
        if (end) ops.push_back({SyncOpKind::Insert, 0, *end});
    }

    // Each kind in key order, the last change of a kind to a key kept.
    const auto keyOfOp = [&](const SyncOp& op) {
        return keyOf(op.kind == SyncOpKind::Delete ? op.start : op.end);
    };
    // The sort is stable, so ops of equal kind and key stay in the order their pieces were
    // created, which the loop below relies on to keep the latest.
    std::ranges::stable_sort(ops, [&](const SyncOp& a, const SyncOp& b) {
        return std::tuple_cat(std::tuple(a.kind), keyOfOp(a)) <
               std::tuple_cat(std::tuple(b.kind), keyOfOp(b));
    });
    std::vector<SyncOp> kept;
    kept.reserve(ops.size());
    // Of a run of equal kind and key only the last is kept: two Inserts for one key keep the one
    // from the later piece.
    for (size_t i = 0; i < ops.size(); ++i) {
        if (i + 1 < ops.size() && ops[i + 1].kind == ops[i].kind &&
            keyOfOp(ops[i + 1]) == keyOfOp(ops[i]))
            continue;
        kept.push_back(ops[i]);
    }
    return kept;
}

size_t changesToSend(const Table& gain, const std::optional<SyncStand>& stand) {
    const SyncSnapshot snapshot = takeSnapshot(gain, stand, false);
    // Without base records, a full snapshot's count covers only the log.
    return plannedChanges(snapshot, snapshot.from).size();
}

int64_t batchHash(const SyncSnapshot& snapshot, uint32_t from, uint32_t to) {
    Fnv1a hash;
    const size_t recordSize = snapshot.versions.layout().size();
    // The range is clamped to what the snapshot copied, so an empty range hashes nothing; each
    // entry's position and contents are hashed with the bytes of the version in its record field,
    // when copied.
    for (uint32_t i = std::max(from, snapshot.from); i < std::min(to, snapshot.logEnd); ++i) {
        const LogEntry& entry = snapshot.entries[i - snapshot.from];
        hash.addValue(i);
        hash.addValue(entry);
        const auto copy = snapshot.copyOf.find(entry.record);
        if (copy != snapshot.copyOf.end())
            hash.add(snapshot.versions.record(copy->second), recordSize);
    }
    return static_cast<int64_t>(hash.value());
}

}  // namespace varnello::lab
