#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datastore/FieldDef.h"

namespace varnello {

// Row-state flags of a record version.
namespace RowState {
constexpr uint8_t kSuperseded = 1;
constexpr uint8_t kDeleted = 2;
constexpr uint8_t kInserted = 4;
constexpr uint8_t kModified = 8;
constexpr uint8_t kUnused = 32;
// A version is current (visible) when it is neither superseded, deleted nor unused.
constexpr bool isCurrent(uint8_t state) {
    return (state & (kSuperseded | kDeleted | kUnused)) == 0;
}
}  // namespace RowState

// Kinds of change-log entries.
namespace ChangeKind {
constexpr uint32_t kInsert = 4;
constexpr uint32_t kModify = 8;
constexpr uint32_t kDelete = 2;
}  // namespace ChangeKind

// One change-log entry; record numbers count from 1, 0 means "none".
struct LogEntry {
    uint32_t record = 0;
    uint32_t earlier = 0;
    uint32_t kind = 0;
    friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

// Fixed-size byte layout of one record: null bits, then each field at its offset.
// String(n) takes a 16-bit length and n bytes, Integer 4, Float and DateTime 8 (DateTime as
// whole milliseconds since the date-time origin). Unused bytes stay zero, so equal values
// give equal bytes.
class RecordLayout {
  public:
    RecordLayout() = default;
    explicit RecordLayout(const FieldList& fields);

    size_t size() const { return size_; }
    size_t fieldCount() const { return offsets_.size(); }

    bool isNull(const std::byte* record, size_t field) const;
    void setNull(std::byte* record, size_t field) const;

    std::string_view getString(const std::byte* record, size_t field) const;
    int32_t getInteger(const std::byte* record, size_t field) const;
    double getFloat(const std::byte* record, size_t field) const;
    int64_t getMilliseconds(const std::byte* record, size_t field) const;

    // Stores at most the field's width; the rest of the text is cut.
    void setString(std::byte* record, size_t field, std::string_view value) const;
    void setInteger(std::byte* record, size_t field, int32_t value) const;
    void setFloat(std::byte* record, size_t field, double value) const;
    void setMilliseconds(std::byte* record, size_t field, int64_t value) const;

    static constexpr size_t kMaxStringWidth = 65535;

    friend bool operator==(const RecordLayout&, const RecordLayout&) = default;

  private:
    void markPresent(std::byte* record, size_t field) const;
    void clearValue(std::byte* record, size_t field) const;

    std::vector<uint32_t> offsets_;
    std::vector<uint32_t> widths_;  // value bytes of each field
    size_t nullBytes_ = 0;
    size_t size_ = 0;
};

// Every record version of a table in record-number order, with row states and the change
// log. Versions live in chunks of about kChunkBytes (4096 records of a small layout, fewer of
// a wide one), so growing never moves or copies them and one record never costs a huge chunk.
class RecordStore {
  public:
    explicit RecordStore(FieldList fields = {});
    RecordStore(RecordStore&&) noexcept = default;
    RecordStore& operator=(RecordStore&&) noexcept = default;

    const FieldList& fields() const { return fields_; }
    // Gives the fields new names, key flags and formats; `fields` must have the same layout.
    void replaceFields(FieldList fields);
    const RecordLayout& layout() const { return layout_; }

    size_t versionCount() const { return rowStates_.size(); }
    // Adds an all-null version and returns its index (its record number minus 1).
    uint32_t addVersion(uint8_t rowState);
    // Adds a version holding a copy of `values`, a record of this layout.
    uint32_t addVersion(uint8_t rowState, const std::byte* values);
    uint8_t rowState(uint32_t version) const { return rowStates_[version]; }
    void setRowState(uint32_t version, uint8_t state) { rowStates_[version] = state; }

    std::byte* record(uint32_t version);
    const std::byte* record(uint32_t version) const;

    std::vector<LogEntry>& changeLog() { return log_; }
    const std::vector<LogEntry>& changeLog() const { return log_; }

    // Removes every version and the whole change log.
    void clear();
    // Makes room for `versions` versions in all: adding versions up to that number allocates
    // nothing, and so cannot fail.
    void reserve(size_t versions);

    // Bytes held, for memory measurements.
    size_t memoryUsage() const;

  private:
    uint32_t addUnfilledVersion(uint8_t rowState);

    static constexpr uint32_t kMaxChunkShift = 12;
    static constexpr size_t kChunkBytes = size_t{1} << 20;
    size_t chunkRecords() const { return size_t{1} << chunkShift_; }

    FieldList fields_;
    RecordLayout layout_;
    uint32_t chunkShift_ = kMaxChunkShift;  // log2 of the records in one chunk
    std::vector<std::unique_ptr<std::byte[]>> chunks_;
    std::vector<uint8_t> rowStates_;
    std::vector<LogEntry> log_;
};

// The current versions in record-number order: the table order right after a load.
std::vector<uint32_t> currentVersions(const RecordStore& store);

}  // namespace varnello
