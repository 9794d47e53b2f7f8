#include "import/GainMerge.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "datastore/RecordStore.h"
#include "datastore/Table.h"
#include "datastore/packet/PacketValues.h"

namespace varnello {

namespace {

constexpr uint32_t kNoEntry = UINT32_MAX;

// True when the table file writes both values as the same text.
bool sameStoredFloat(double a, double b) {
    if (a == b) return true;
    char left[kMaxValueText];
    char right[kMaxValueText];
    const char* leftEnd = formatFloatText(left, a, '.');
    const char* rightEnd = formatFloatText(right, b, '.');
    return std::string_view(left, static_cast<size_t>(leftEnd - left)) ==
           std::string_view(right, static_cast<size_t>(rightEnd - right));
}

uint64_t keyHash(std::string_view machine, int64_t milliseconds, int32_t amplifier) {
    uint64_t h = static_cast<uint64_t>(milliseconds) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<uint64_t>(static_cast<uint32_t>(amplifier)) * 0xC2B2AE3D27D4EB4Full;
    for (const char c : machine)
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    return h ^ (h >> 29);
}

// The keys of the records to merge: instrument, date-time and amplifier, each kept once, in
// the order first met, with the version of the record that wins (the last with the key).
class RecordKeys {
  public:
    RecordKeys(const RecordStore& records, size_t machineField, size_t dateField,
               size_t amplifierField)
        : records_(records),
          machineField_(machineField),
          dateField_(dateField),
          amplifierField_(amplifierField) {
        const size_t count = records.versionCount();
        slots_.assign(std::bit_ceil(count * 2 + 2), kNoEntry);
        first_.reserve(count);
        winner_.reserve(count);
        for (uint32_t v = 0; v < count; ++v) {
            const std::byte* record = records.record(v);
            const size_t slot = slotOf(machine(record), milliseconds(record), amplifier(record));
            if (slots_[slot] == kNoEntry) {
                slots_[slot] = static_cast<uint32_t>(first_.size());
                first_.push_back(v);
                winner_.push_back(v);
            } else {
                winner_[slots_[slot]] = v;
            }
        }
    }

    size_t size() const { return first_.size(); }
    uint32_t winner(uint32_t key) const { return winner_[key]; }
    // The key of a record of the table, or kNoEntry.
    uint32_t lookup(std::string_view machine, int64_t ms, int32_t amp) const {
        return slots_[slotOf(machine, ms, amp)];
    }

  private:
    std::string_view machine(const std::byte* record) const {
        return records_.layout().getString(record, machineField_);
    }
    int64_t milliseconds(const std::byte* record) const {
        return records_.layout().getMilliseconds(record, dateField_);
    }
    int32_t amplifier(const std::byte* record) const {
        return records_.layout().getInteger(record, amplifierField_);
    }
    // The slot that holds the key, or the empty slot where it goes.
    size_t slotOf(std::string_view machineId, int64_t ms, int32_t amp) const {
        const size_t mask = slots_.size() - 1;
        for (size_t slot = keyHash(machineId, ms, amp) & mask;; slot = (slot + 1) & mask) {
            const uint32_t key = slots_[slot];
            if (key == kNoEntry) return slot;
            const std::byte* held = records_.record(first_[key]);
            if (milliseconds(held) == ms && amplifier(held) == amp && machine(held) == machineId)
                return slot;
        }
    }

    const RecordStore& records_;
    size_t machineField_;
    size_t dateField_;
    size_t amplifierField_;
    std::vector<uint32_t> slots_;   // open addressing: key index or kNoEntry
    std::vector<uint32_t> first_;   // per key: the version first met
    std::vector<uint32_t> winner_;  // per key: the version of the last record with it
};

struct GainUpdate {
    size_t position;   // in table order, once an edit in progress has ended
    uint32_t version;  // the workbook record that holds the new value
};

}  // namespace

std::string gainMergeSummary(const GainMergeCounts& counts) {
    return std::to_string(counts.added) + " records added, " + std::to_string(counts.updated) +
           " updated, " + std::to_string(counts.unchanged) + " unchanged.";
}

GainMergeCounts mergeGainRows(const RecordStore& records, Table& gain) {
    const size_t machineField = gain.fieldByName("MachineID");
    const size_t dateField = gain.fieldByName("GainDateTime");
    const size_t amplifierField = gain.fieldByName("Amplifier");
    const size_t valueField = gain.fieldByName("GainValue");
    const size_t rowField = gain.fieldByName("iRow");
    const RecordLayout& layout = gain.store().layout();
    const RecordLayout& newLayout = records.layout();
    if (!(layout == newLayout))
        throw Error(gain.name() + ": the records do not have the table's fields");
    const RecordKeys keys(records, machineField, dateField, amplifierField);

    // The whole merge is worked out aside; then the table changes in one step that changes all
    // or nothing (Table::postUpdatesAndAppend). First one walk of the table as it stands once
    // an edit in progress has ended, as the import ends it: which workbook keys it holds, and
    // which of its records change.
    std::vector<uint8_t> held(keys.size(), 0);  // 1 held, 2 held and changed
    std::vector<GainUpdate> updates;
    const size_t count = keys.size() > 0 ? gain.recordCountAfterEdit() : 0;
    for (size_t position = 0; position < count; ++position) {
        const std::byte* record = gain.recordAfterEdit(position);
        if (layout.isNull(record, machineField) || layout.isNull(record, dateField) ||
            layout.isNull(record, amplifierField)) {
            continue;
        }
        const uint32_t key = keys.lookup(layout.getString(record, machineField),
                                         layout.getMilliseconds(record, dateField),
                                         layout.getInteger(record, amplifierField));
        if (key == kNoEntry) continue;
        const uint32_t winner = keys.winner(key);
        const std::byte* incoming = records.record(winner);
        const bool same = newLayout.isNull(incoming, valueField)
                              ? layout.isNull(record, valueField)
                              : !layout.isNull(record, valueField) &&
                                    sameStoredFloat(layout.getFloat(record, valueField),
                                                    newLayout.getFloat(incoming, valueField));
        if (same) {
            held[key] |= 1;
        } else {
            held[key] = 3;
            updates.push_back({position, winner});
        }
    }

    // The changed records: each with the new GainValue and iRow, as an edit would set them.
    const size_t size = layout.size();
    std::vector<std::byte> changedValues(updates.size() * size);
    std::vector<RecordUpdate> changed;
    changed.reserve(updates.size());
    for (size_t i = 0; i < updates.size(); ++i) {
        std::byte* values = changedValues.data() + i * size;
        std::memcpy(values, gain.recordAfterEdit(updates[i].position), size);
        const std::byte* winner = records.record(updates[i].version);
        if (newLayout.isNull(winner, valueField)) {
            layout.setNull(values, valueField);
        } else {
            layout.setFloat(values, valueField, newLayout.getFloat(winner, valueField));
        }
        if (newLayout.isNull(winner, rowField)) {
            layout.setNull(values, rowField);
        } else {
            layout.setInteger(values, rowField, newLayout.getInteger(winner, rowField));
        }
        changed.push_back({updates[i].position, values});
    }

    GainMergeCounts counts;
    RecordStore added(gain.fields());
    added.reserve(keys.size());
    for (uint32_t key = 0; key < keys.size(); ++key) {
        if (held[key] == 0) {
            ++counts.added;
            added.addVersion(RowState::kInserted, records.record(keys.winner(key)));
        } else if (held[key] & 2) {
            ++counts.updated;
        } else {
            ++counts.unchanged;
        }
    }

    gain.disableControls();
    try {
        gain.postUpdatesAndAppend(changed, added);
    } catch (...) {
        gain.enableControls();
        throw;
    }
    gain.enableControls();
    return counts;
}

GainMergeCounts mergeGainRows(const RowImportRequest& request, SpreadsheetControl& source,
                              Table& columnDefinitions, Table& instruments, Table& gain,
                              const std::function<void()>& workbookLoaded) {
    const RecordStore records = readImportRecords(request, source, columnDefinitions, instruments,
                                                  gain, UndatedRows::Refuse, workbookLoaded);
    return mergeGainRows(records, gain);
}

}  // namespace varnello
