/*
 * Moves gain records and instruments between the local tables and the lab database. mergeIntoLab
 * sorts the records, keeps one per key, encodes them as binary COPY data and merges them through a
 * temporary table in one retried transaction, returning how many were added, updated or unchanged.
 * pullLabGain, pullLabInstruments and labHistory read from the lab into record stores or plain
 * entries. Date-times move between the tables' DateTime milliseconds and the server's microseconds
 * counted from 2000-01-01 through labMicroseconds and fieldMilliseconds.
 */
#include "lab/LabGain.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <numeric>
#include <string_view>
#include <tuple>

#include "common/DateTimeValue.h"
#include "common/TableBytes.h"
#include "datastore/Schemas.h"
#include "datastore/packet/PacketValues.h"
#include "lab/CopyBinary.h"
#include "lab/GainCopy.h"
#include "lab/LabConnection.h"

namespace varnello::lab {

namespace {

constexpr int64_t kLabEpochDay = 36'526;  // 2000-01-01 counted from 1899-12-30
// The bound keeps (linear - epoch) * 1000 within int64_t in both directions, so labMicroseconds
// cannot overflow.
constexpr int64_t kMostLinearMilliseconds = INT64_MAX / 1000 - kLabEpochDay * kMillisecondsPerDay;

// Rounds toward minus infinity: floorDivide(-1, 1000) is -1 where a / b gives 0, so a microsecond
// before 2000-01-01 falls in the millisecond before it, not after.
int64_t floorDivide(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Table bytes the lab holds as UTF-8; fails on text the tables' code page cannot hold.
std::string heldText(const LabConnection& connection, std::string_view utf8, size_t most,
                     const char* what) {
    std::optional<std::string> bytes = heldTableBytes(utf8, most);
    if (!bytes) {
        throw LabError("The lab database " + connection.server() + " holds the " + what + " '" +
                       std::string(utf8) + "', which the local tables cannot hold");
    }
    return std::move(*bytes);
}

constexpr const char* kIncoming =
    "CREATE TEMP TABLE varnello_incoming (machine_id text, gain_time timestamp(3),"
    " amplifier integer, gain_value double precision, source_file text, source_sheet integer,"
    " source_row integer) ON COMMIT DROP";

constexpr const char* kCopyIncoming = "COPY varnello_incoming FROM STDIN (FORMAT binary)";

constexpr const char* kNamedInstrument =
    "INSERT INTO varnello.instruments AS i (machine_id, machine) VALUES ($1, $2)"
    " ON CONFLICT (machine_id) DO UPDATE SET machine = excluded.machine"
    " WHERE i.machine IS NULL AND excluded.machine IS NOT NULL";

constexpr const char* kIncomingInstruments =
    "INSERT INTO varnello.instruments (machine_id)"
    " SELECT DISTINCT machine_id FROM varnello_incoming ON CONFLICT DO NOTHING";

// Keys in one order in every merge, so that concurrent merges lock rows alike.
constexpr const char* kMerge =
    "WITH merged AS ("
    " INSERT INTO varnello.gain_records AS g (machine_id, gain_time, amplifier, gain_value,"
    "  source_file, source_sheet, source_row)"
    " SELECT machine_id, gain_time, amplifier, gain_value, source_file, source_sheet, source_row"
    " FROM varnello_incoming ORDER BY machine_id, gain_time, amplifier"
    " ON CONFLICT (machine_id, gain_time, amplifier) DO UPDATE SET"
    "  gain_value = excluded.gain_value, source_file = excluded.source_file,"
    "  source_sheet = excluded.source_sheet, source_row = excluded.source_row,"
    "  changed_by = session_user, changed_at = clock_timestamp()"
    " WHERE g.gain_value IS DISTINCT FROM excluded.gain_value"
    " RETURNING xmax = 0 AS added)"
    " SELECT count(*) FILTER (WHERE added), count(*) FILTER (WHERE NOT added) FROM merged";

constexpr const char* kPullAll =
    "COPY (SELECT machine_id, gain_time, amplifier, gain_value, source_row"
    " FROM varnello.gain_records ORDER BY machine_id, gain_time, amplifier)"
    " TO STDOUT (FORMAT binary)";

// COPY takes no parameters: the instrument travels as one, into a setting the query reads.
constexpr const char* kChooseInstrument = "SELECT set_config('varnello.instrument', $1, false)";
constexpr const char* kPullOne =
    "COPY (SELECT machine_id, gain_time, amplifier, gain_value, source_row"
    " FROM varnello.gain_records WHERE machine_id = current_setting('varnello.instrument')"
    " ORDER BY machine_id, gain_time, amplifier) TO STDOUT (FORMAT binary)";

constexpr const char* kHistory =
    "SELECT to_char(changed_at, 'YYYY-MM-DD\"T\"HH24:MI:SS.MSOF'), operation,"
    " to_char(gain_time, 'YYYY-MM-DD\"T\"HH24:MI:SS.MS'), old_value, new_value, db_user,"
    " application, client_host FROM varnello.gain_history"
    " WHERE machine_id = $1 AND amplifier = $2::integer"
    " AND ($3::timestamp IS NULL OR gain_time >= $3::timestamp)"
    " AND ($4::timestamp IS NULL OR gain_time <= $4::timestamp) ORDER BY id";

std::optional<double> numberOf(const PGresult* result, int row, int column) {
    if (PQgetisnull(result, row, column)) return std::nullopt;
    return std::strtod(PQgetvalue(result, row, column), nullptr);
}

}  // namespace

// Round-trips the value through the same text form the tables use, so the lab receives the number
// a local text would show; when that text does not parse back, the value is sent as it is.
double valueAsStored(double value) {
    char text[kMaxValueText];
    const char* end = formatFloatText(text, value, '.');
    const std::optional<double> stored =
        parseFloatText(std::string_view(text, static_cast<size_t>(end - text)));
    return stored.value_or(value);
}

// The field's milliseconds are split into civil parts and rebuilt as a linear count of
// milliseconds, then shifted to 2000-01-01 and scaled. For 2000-01-01T00:00:00.001 this gives
// linear 36,526 × 86,400,000 + 1 and a result of 1,000.
int64_t labMicroseconds(int64_t fieldMs) {
    const CivilDateTime civil = civilFromMilliseconds(fieldMs);
    const int64_t msOfDay =
        ((civil.hour * 60 + civil.minute) * 60 + civil.second) * 1000 + civil.millisecond;
    const int64_t linear =
        daysFromCivil(civil.date.year, civil.date.month, civil.date.day) * kMillisecondsPerDay +
        msOfDay;
    if (linear > kMostLinearMilliseconds || linear < -kMostLinearMilliseconds)
        throw Error("A gain record's date-time lies outside the range the lab database holds");
    return (linear - kLabEpochDay * kMillisecondsPerDay) * 1000;
}

// Undoes labMicroseconds: 0 µs becomes day 36,526 at time 0, and -1 µs becomes day 36,525 at
// 86,399,999 ms, because both divisions round down.
int64_t fieldMilliseconds(int64_t labUs) {
    const int64_t linear = floorDivide(labUs, 1000) + kLabEpochDay * kMillisecondsPerDay;
    const int64_t day = floorDivide(linear, kMillisecondsPerDay);
    return joinDayAndTime(day, linear - day * kMillisecondsPerDay);
}

GainMergeCounts mergeIntoLab(LabConnection& connection, const RecordStore& records,
                             const LabSource& source, const std::vector<LabInstrument>& instruments,
                             const std::function<void(size_t, size_t)>& copied) {
    const FieldList& fields = records.fields();
    const RecordLayout& layout = records.layout();
    const size_t machineField = fieldPosition(fields, "MachineID");
    const size_t dateField = fieldPosition(fields, "GainDateTime");
    const size_t amplifierField = fieldPosition(fields, "Amplifier");
    const size_t valueField = fieldPosition(fields, "GainValue");
    const size_t rowField = fieldPosition(fields, "iRow");

    // Each key once, the last record with it winning; a key of the lab is never sent twice in
    // one statement.
    std::vector<uint32_t> order(records.versionCount());
    std::iota(order.begin(), order.end(), 0u);
    // A record without a key field fails the whole merge before anything is sent.
    const auto keyOf = [&](uint32_t v) {
        const std::byte* r = records.record(v);
        if (layout.isNull(r, machineField) || layout.isNull(r, dateField) ||
            layout.isNull(r, amplifierField))
            throw Error(
                "A gain record without instrument, date-time or amplifier cannot be "
                "merged into the lab");
        return std::tuple(layout.getString(r, machineField), layout.getMilliseconds(r, dateField),
                          layout.getInteger(r, amplifierField));
    };
    // The sort is stable, so versions with equal keys keep their order and the last of each run is
    // the newest; with versions 3 and 7 sharing a key, only 7 is sent.
    std::ranges::stable_sort(order, {}, keyOf);

    const std::string sourceFile = source.workbook;
    CopyWriter copy;
    // Reserves about 72 bytes per row plus the workbook name.
    copy.reserve(order.size() * (72 + sourceFile.size()));
    GainMergeCounts counts;
    size_t keys = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        // Skips every record whose successor has the same key, so only the last of each run is
        // written, and keys counts the distinct keys.
        if (i + 1 < order.size() && keyOf(order[i]) == keyOf(order[i + 1])) continue;
        ++keys;
        const std::byte* r = records.record(order[i]);
        // The seven fields follow varnello_incoming's column order.
        copy.beginRow(7);
        copy.addText(tableBytesToUtf8(layout.getString(r, machineField)));
        copy.addTimestamp(labMicroseconds(layout.getMilliseconds(r, dateField)));
        copy.addInteger(layout.getInteger(r, amplifierField));
        if (layout.isNull(r, valueField)) {
            copy.addNull();
        } else {
            copy.addFloat(valueAsStored(layout.getFloat(r, valueField)));
        }
        if (sourceFile.empty()) {
            copy.addNull();
        } else {
            copy.addText(sourceFile);
        }
        copy.addInteger(source.sheet);
        if (layout.isNull(r, rowField)) {
            copy.addNull();
        } else {
            copy.addInteger(layout.getInteger(r, rowField));
        }
    }
    const std::string& data = copy.finish();

    // Every try opens a new transaction; the temporary table is dropped at its end, commit or
    // rollback, so a retry creates it afresh and sends the same data again.
    withRetries([&] {
        LabTransaction transaction(connection);
        connection.exec(kTakeWritersTurn);
        connection.exec(kRoomForBatches);
        connection.exec(kIncoming);
        connection.copyIn(kCopyIncoming, data, [&](size_t sent) {
            if (copied) copied(sent, data.size());
        });
        // An instrument's name is set only where the lab has none yet; the instruments of the
        // incoming rows are then added by id alone.
        for (const LabInstrument& instrument : instruments) {
            const std::array<std::optional<std::string>, 2> values{
                tableBytesToUtf8(instrument.machineId),
                instrument.machine ? std::optional(tableBytesToUtf8(*instrument.machine))
                                   : std::nullopt};
            connection.exec(kNamedInstrument, values);
        }
        connection.exec(kIncomingInstruments);
        // RETURNING reports only rows that were inserted or whose value changed, and xmax = 0
        // marks the inserted ones; with 10 keys, 3 added and 2 updated, 5 are unchanged.
        const PgResult merged = connection.exec(kMerge);
        // counts is overwritten on each try, so only the committed try's counts are returned.
        counts.added = std::stoull(PQgetvalue(merged.get(), 0, 0));
        counts.updated = std::stoull(PQgetvalue(merged.get(), 0, 1));
        counts.unchanged = keys - counts.added - counts.updated;
        transaction.commit();
    });
    return counts;
}

RecordStore pullLabGain(LabConnection& connection, const std::optional<std::string>& instrument) {
    RecordStore store(gainDataFields());
    // The setting is made for the session, so it is still in place when the COPY of kPullOne reads
    // it.
    if (instrument) {
        const std::array<std::optional<std::string>, 1> value{tableBytesToUtf8(*instrument)};
        connection.exec(kChooseInstrument, value);
    }
    GainCopyReader reader(store);
    try {
        connection.copyOut(instrument ? kPullOne : kPullAll,
                           [&](std::string_view piece) { reader.feed(piece); });
        reader.finish();
    } catch (const CopyFormatError& error) {
        throw LabError("The lab database " + connection.server() +
                       " sent gain records that could not be read: " + error.what);
    }
    return store;
}

PulledInstruments pullLabInstruments(LabConnection& connection) {
    PulledInstruments pulled{RecordStore(massSpecsFields()), 0};
    const RecordLayout& layout = pulled.records.layout();
    const FieldList& fields = pulled.records.fields();
    const size_t idField = fieldPosition(fields, "MachineID");
    const size_t nameField = fieldPosition(fields, "Machine");
    const PgResult result =
        connection.exec("SELECT machine_id, machine FROM varnello.instruments ORDER BY machine_id");
    // An id the local tables cannot hold is counted in notHeld and skipped, while a name they
    // cannot hold fails the whole pull.
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        const std::optional<std::string> bytes = heldTableBytes(
            PQgetvalue(result.get(), row, 0), static_cast<size_t>(fields[idField].size));
        if (!bytes) {
            ++pulled.notHeld;
            continue;
        }
        std::byte* r = pulled.records.record(pulled.records.addVersion(RowState::kInserted));
        layout.setString(r, idField, *bytes);
        if (!PQgetisnull(result.get(), row, 1)) {
            layout.setString(r, nameField,
                             heldText(connection, PQgetvalue(result.get(), row, 1),
                                      static_cast<size_t>(fields[nameField].size), "machine name"));
        }
    }
    return pulled;
}

std::vector<HistoryEntry> labHistory(LabConnection& connection, const std::string& instrument,
                                     int32_t amplifier, std::optional<int64_t> from,
                                     std::optional<int64_t> to) {
    const auto timestampText = [](std::optional<int64_t> ms) -> std::optional<std::string> {
        if (!ms) return std::nullopt;
        return formatIsoMilliseconds(*ms);
    };
    // A missing bound travels as NULL, which kHistory takes as no limit; both bounds are
    // inclusive.
    const std::array<std::optional<std::string>, 4> values{tableBytesToUtf8(instrument),
                                                           std::to_string(amplifier),
                                                           timestampText(from), timestampText(to)};
    const PgResult result = connection.exec(kHistory, values);
    std::vector<HistoryEntry> entries;
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        const auto text = [&](int column) {
            return std::string(PQgetvalue(result.get(), row, column));
        };
        // Entries keep the history's id order; old and new values are empty optionals where the
        // server has NULL.
        entries.push_back({text(0), text(1), text(2), numberOf(result.get(), row, 3),
                           numberOf(result.get(), row, 4), text(5), text(6), text(7)});
    }
    return entries;
}

}  // namespace varnello::lab
