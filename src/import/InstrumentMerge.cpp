/*
 * Merges instrument records into the instruments table by MachineID, appending a row for a new ID
 * and renaming a held row whose Machine differs, and turns the counts into a one-line message.
 * Each record is matched by a linear scan of the table's rows, so rows appended earlier in the
 * same call are matched too.
 */
#include "import/InstrumentMerge.h"

#include <string_view>

#include "datastore/RecordStore.h"
#include "datastore/Table.h"

namespace varnello {

std::string instrumentMergeSummary(const InstrumentMergeCounts& counts) {
    return std::to_string(counts.added) + " instruments added, " + std::to_string(counts.updated) +
           " updated.";
}

InstrumentMergeCounts mergeInstrumentRows(const RecordStore& records, Table& instruments) {
    const size_t idField = instruments.fieldByName("MachineID");
    const size_t nameField = instruments.fieldByName("Machine");
    const RecordLayout& layout = records.layout();
    InstrumentMergeCounts counts;
    instruments.endEdit();
    for (uint32_t v = 0; v < records.versionCount(); ++v) {
        const std::byte* record = records.record(v);
        // A record without a MachineID has no key to match; it is skipped and counted neither as
        // added nor as updated.
        if (layout.isNull(record, idField)) continue;
        const std::string_view id = layout.getString(record, idField);
        const bool named = !layout.isNull(record, nameField);
        const std::string_view name = named ? layout.getString(record, nameField) : "";
        size_t position = 0;
        // Read again for each record: when two records carry ID "A", the first appends a row and
        // the second finds it, updating its Machine if the names differ.
        const size_t count = instruments.rowCount();
        while (position < count && (instruments.isNullAt(position, idField) ||
                                    instruments.asStringAt(position, idField) != id))
            ++position;
        if (position == count) {
            instruments.append();
            instruments.setString(idField, id);
            if (named) instruments.setString(nameField, name);
            instruments.post();
            ++counts.added;
        } else if (named && (instruments.isNullAt(position, nameField) ||
                             instruments.asStringAt(position, nameField) != name)) {
            instruments.moveTo(position);
            instruments.edit();
            instruments.setString(nameField, name);
            instruments.post();
            ++counts.updated;
        }
    }
    return counts;
}

}  // namespace varnello
