/*
 * Turns the binary COPY data of a gain pull into versions of a RecordStore, one version per row.
 * Each piece goes to the CopyReader, and then every row it yields is read field by field, checked
 * and written into a new record. The instrument's table bytes are kept from row to row, so a run
 * of rows for one instrument is converted only once. finish is called after the last piece.
 */
#include "lab/GainCopy.h"

#include "common/DateTimeValue.h"
#include "common/TableBytes.h"
#include "lab/LabGain.h"

namespace varnello::lab {

namespace {

constexpr size_t kMostIdBytes = 20;

// The first and the last microsecond of the years 1 to 9999 on the server's clock.
const int64_t kEarliest = labMicroseconds(daysFromCivil(1, 1, 1) * kMillisecondsPerDay);
// 86'399'999'999 microseconds is the last microsecond of a day: 86,400 s times 1,000,000, less
// one.
const int64_t kLatest =
    labMicroseconds(daysFromCivil(9999, 12, 31) * kMillisecondsPerDay) + 86'399'999'999;

}  // namespace

// The field positions are looked up by name once here, so that feed only indexes records.
GainCopyReader::GainCopyReader(RecordStore& store, bool withPresence)
    : store_(store),
      withPresence_(withPresence),
      machineField_(fieldPosition(store.fields(), "MachineID")),
      dateField_(fieldPosition(store.fields(), "GainDateTime")),
      amplifierField_(fieldPosition(store.fields(), "Amplifier")),
      valueField_(fieldPosition(store.fields(), "GainValue")),
      rowField_(fieldPosition(store.fields(), "iRow")) {}

void GainCopyReader::feed(std::string_view piece) {
    const RecordLayout& layout = store_.layout();
    reader_.feed(piece);
    // The reads below must follow the COPY's column order: instrument, date-time, amplifier,
    // value, source row, then the presence flag when asked for.
    while (reader_.nextRow(withPresence_ ? 6 : 5)) {
        const auto machine = reader_.text();
        const auto time = reader_.timestamp();
        const auto amplifier = reader_.integer();
        const auto value = reader_.floating();
        const auto row = reader_.integer();
        // A NULL presence field counts as absent, so such a row becomes a deleted version.
        const bool present = !withPresence_ || reader_.boolean().value_or(false);
        if (!machine || !time || !amplifier) throw CopyFormatError{"a gain record without its key"};
        if (*time < kEarliest || *time > kLatest)
            throw CopyFormatError{"a date-time outside the years 1 to 9999"};
        // Only a change of instrument converts its text again; rows of one instrument reuse
        // lastBytes_.
        if (*machine != lastId_) {
            std::optional<std::string> bytes = heldTableBytes(*machine, kMostIdBytes);
            if (!bytes) {
                throw CopyFormatError{"the instrument '" + std::string(*machine) +
                                      "', which the local tables cannot hold"};
            }
            lastId_ = *machine;
            lastBytes_ = std::move(*bytes);
        }
        std::byte* r =
            store_.record(store_.addVersion(present ? RowState::kInserted : RowState::kDeleted));
        layout.setString(r, machineField_, lastBytes_);
        layout.setMilliseconds(r, dateField_, fieldMilliseconds(*time));
        layout.setInteger(r, amplifierField_, *amplifier);
        // A NULL value or source row leaves that field of the new record unset.
        if (value) layout.setFloat(r, valueField_, *value);
        if (row) layout.setInteger(r, rowField_, *row);
    }
}

}  // namespace varnello::lab
