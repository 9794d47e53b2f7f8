#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "datastore/RecordStore.h"
#include "import/GainMerge.h"

namespace varnello::lab {

class LabConnection;

// Where merged records came from: the workbook's file name and its sheet (1-based); each
// record's iRow gives its row.
struct LabSource {
    std::string workbook;
    int32_t sheet = 0;
};

// The instrument of merged records as the instruments table holds it (table bytes); the
// Machine name is kept when the lab has none yet.
struct LabInstrument {
    std::string machineId;
    std::optional<std::string> machine;
};

// Writers of gain records take turns (the lab's history is handed out in commit order): a
// transaction that will write gain records takes its turn first, before it locks anything.
constexpr const char* kTakeWritersTurn = "SELECT pg_advisory_xact_lock(6228450432115658864)";

// Memory for a batch of records sent, its sort and the history triggers' row sets, so that a
// large merge or synchronisation does not spill them to disk.
constexpr const char* kRoomForBatches =
    "SET LOCAL temp_buffers = '64MB'; SET LOCAL work_mem = '64MB'";

// A value as the table file writes it and reads it back: the lab holds values so.
double valueAsStored(double value);

// Microseconds since 2000-01-01 00:00 (the server's timestamps) of a DateTime field's
// milliseconds, and back (rounded down to the millisecond).
int64_t labMicroseconds(int64_t fieldMilliseconds);
int64_t fieldMilliseconds(int64_t labMicroseconds);

// Merges gain records (current versions of the gain table's fields) into the lab in one
// transaction, by the rules of a merge into the gain table: a key the lab lacks is added,
// another value updates the lab's, a value the table file writes as the same text changes
// nothing, the last record of a key wins. Values go to the lab as the table file writes them.
// The records travel by COPY; a serialization failure or deadlock runs the transaction
// again, a bounded number of times. `copied` hears the bytes sent of the total.
GainMergeCounts mergeIntoLab(LabConnection& connection, const RecordStore& records,
                             const LabSource& source, const std::vector<LabInstrument>& instruments,
                             const std::function<void(size_t, size_t)>& copied = {});

// The lab's gain records (of one instrument, or all) as versions of the gain table's fields,
// ordered by instrument, date-time and amplifier; iRow holds the source row.
RecordStore pullLabGain(LabConnection& connection, const std::optional<std::string>& instrument);

// The lab's instruments as records of the instruments table's fields (MachineID, Machine);
// those whose MachineID the table cannot hold are left out and counted.
struct PulledInstruments {
    RecordStore records;
    size_t notHeld = 0;
};
PulledInstruments pullLabInstruments(LabConnection& connection);

// One change of a gain record, as the server's history keeps it.
struct HistoryEntry {
    std::string changedAt;  // ISO 8601 with the server's time zone offset
    std::string operation;  // INSERT, UPDATE, DELETE
    std::string gainTime;   // YYYY-MM-DDTHH:MM:SS.mmm
    std::optional<double> oldValue;
    std::optional<double> newValue;
    std::string user;
    std::string application;
    std::string host;
};

// The history of one amplifier of one instrument (table bytes), oldest change first; from
// and to (DateTime field milliseconds, inclusive) bound the gain date-time when given.
std::vector<HistoryEntry> labHistory(LabConnection& connection, const std::string& instrument,
                                     int32_t amplifier, std::optional<int64_t> from,
                                     std::optional<int64_t> to);

}  // namespace varnello::lab
