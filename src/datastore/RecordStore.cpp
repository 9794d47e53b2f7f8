/*
 * RecordLayout packs each record version into a fixed-size byte block: a null bitmap first, then
 * each field's value bytes at offsets computed once from the field list. Values are read and
 * written by memcpy at those offsets. RecordStore only appends versions, in chunks that are never
 * moved, so a pointer from record() stays put as more versions are added. Row states and the
 * change log sit in vectors beside the chunks, indexed by version and holding record numbers
 * respectively.
 */
#include "datastore/RecordStore.h"

#include <algorithm>
#include <cstring>

#include "common/Error.h"

namespace varnello {

namespace {
constexpr size_t kLengthBytes = 2;

size_t valueWidth(const FieldDef& field) {
    switch (field.type) {
        case FieldType::String:
            // Two length bytes plus the declared size, with a negative size taken as 0 and the
            // size capped at 65535 so the 16-bit length can always describe it. String(20) takes
            // 22 bytes.
            return kLengthBytes + std::clamp<size_t>(static_cast<size_t>(std::max(field.size, 0)),
                                                     0, RecordLayout::kMaxStringWidth);
        case FieldType::Integer:
            return 4;
        case FieldType::Float:
        case FieldType::DateTime:
            return 8;
    }
    // Reached only for a value outside the four enumerators.
    return 0;
}

template <typename T>
T load(const std::byte* p) {
    // memcpy is used because offsets follow packed widths and need not be aligned for the value's
    // type.
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

template <typename T>
void store(std::byte* p, T value) {
    std::memcpy(p, &value, sizeof value);
}
}  // namespace

RecordLayout::RecordLayout(const FieldList& fields) {
    // One null bit per field, rounded up to whole bytes: 5 fields take 1 byte and 9 fields take 2.
    nullBytes_ = (fields.size() + 7) / 8;
    size_t offset = nullBytes_;
    for (const FieldDef& field : fields) {
        offsets_.push_back(static_cast<uint32_t>(offset));
        const size_t width = valueWidth(field);
        widths_.push_back(static_cast<uint32_t>(width));
        offset += width;
    }
    // For gainDataFields: 1 null byte, MachineID at 1 (22 bytes), GainDateTime at 23, Amplifier at
    // 31, GainValue at 35 and iRow at 43, giving a size of 47.
    size_ = offset;
}

// A set bit marks a present value, so a zeroed record is all null.
bool RecordLayout::isNull(const std::byte* record, size_t field) const {
    // Field 9 is bit 1 of byte 1.
    return (std::to_integer<unsigned>(record[field / 8]) & (1u << (field % 8))) == 0;
}

void RecordLayout::markPresent(std::byte* record, size_t field) const {
    record[field / 8] |= std::byte(1u << (field % 8));
}

void RecordLayout::clearValue(std::byte* record, size_t field) const {
    // setString calls this first, so bytes left over from a longer earlier text do not survive
    // behind a shorter one.
    std::memset(record + offsets_[field], 0, widths_[field]);
}

void RecordLayout::setNull(std::byte* record, size_t field) const {
    record[field / 8] &= ~std::byte(1u << (field % 8));
    // Zeroing the value as well makes a nulled field byte-equal to one that was never set.
    clearValue(record, field);
}

std::string_view RecordLayout::getString(const std::byte* record, size_t field) const {
    const std::byte* p = record + offsets_[field];
    const uint16_t length = load<uint16_t>(p);
    // The view points into the record's own bytes, so it is only good while that storage lives and
    // is not rewritten.
    return {reinterpret_cast<const char*>(p + kLengthBytes), length};
}

int32_t RecordLayout::getInteger(const std::byte* record, size_t field) const {
    return load<int32_t>(record + offsets_[field]);
}

double RecordLayout::getFloat(const std::byte* record, size_t field) const {
    return load<double>(record + offsets_[field]);
}

int64_t RecordLayout::getMilliseconds(const std::byte* record, size_t field) const {
    return load<int64_t>(record + offsets_[field]);
}

void RecordLayout::setString(std::byte* record, size_t field, std::string_view value) const {
    clearValue(record, field);
    // The cut is in bytes: a 25-byte text stored into String(20) keeps its first 20 bytes, which
    // may split a character made of several bytes.
    const size_t length = std::min(value.size(), size_t{widths_[field]} - kLengthBytes);
    std::byte* p = record + offsets_[field];
    store(p, static_cast<uint16_t>(length));
    std::memcpy(p + kLengthBytes, value.data(), length);
    markPresent(record, field);
}

void RecordLayout::setInteger(std::byte* record, size_t field, int32_t value) const {
    store(record + offsets_[field], value);
    markPresent(record, field);
}

void RecordLayout::setFloat(std::byte* record, size_t field, double value) const {
    store(record + offsets_[field], value);
    markPresent(record, field);
}

void RecordLayout::setMilliseconds(std::byte* record, size_t field, int64_t value) const {
    store(record + offsets_[field], value);
    markPresent(record, field);
}

RecordStore::RecordStore(FieldList fields) : fields_(std::move(fields)), layout_(fields_) {
    // Halves the records per chunk from 4096 until a chunk fits kChunkBytes (1 MiB). A 47-byte
    // layout keeps 4096 records (192,512 bytes), while a 1000-byte layout drops to 1024. A layout
    // wider than 1 MiB stops at one record per chunk.
    while (chunkShift_ > 0 && (size_t{1} << chunkShift_) * layout_.size() > kChunkBytes)
        --chunkShift_;
}

void RecordStore::replaceFields(FieldList fields) {
    // The stored bytes are not converted, so only a list with an identical byte layout is
    // accepted.
    if (!(RecordLayout(fields) == layout_)) throw Error("The fields do not fit the records");
    fields_ = std::move(fields);
}

uint32_t RecordStore::addVersion(uint8_t rowState) {
    const uint32_t version = addUnfilledVersion(rowState);
    std::memset(record(version), 0, layout_.size());  // a new version starts all null
    return version;
}

uint32_t RecordStore::addVersion(uint8_t rowState, const std::byte* values) {
    const uint32_t version = addUnfilledVersion(rowState);
    std::memcpy(record(version), values, layout_.size());
    return version;
}

uint32_t RecordStore::addUnfilledVersion(uint8_t rowState) {
    const size_t index = rowStates_.size();
    // Keeps index + 1, the record number used by the change log, inside uint32 with 0 still free
    // to mean none.
    if (index >= UINT32_MAX - 1) throw Error("Too many records in one table");
    // With 4096 records per chunk, index 4096 is the first that needs a second chunk; reserve may
    // have made it already.
    if ((index >> chunkShift_) >= chunks_.size()) {
        // Not filled here: each version is written whole as it is added, so a chunk's bytes
        // are touched once.
        chunks_.push_back(
            std::make_unique_for_overwrite<std::byte[]>(chunkRecords() * layout_.size()));
    }
    rowStates_.push_back(rowState);
    return static_cast<uint32_t>(index);
}

std::byte* RecordStore::record(uint32_t version) {
    // chunkRecords is a power of two, so the high bits pick the chunk and the low bits the slot:
    // version 5000 with 4096 per chunk is slot 904 of chunk 1.
    return chunks_[version >> chunkShift_].get() +
           (version & (chunkRecords() - 1)) * layout_.size();
}

const std::byte* RecordStore::record(uint32_t version) const {
    return chunks_[version >> chunkShift_].get() +
           (version & (chunkRecords() - 1)) * layout_.size();
}

void RecordStore::clear() {
    chunks_.clear();
    rowStates_.clear();
    // shrink_to_fit asks for the memory itself to be released, not only the elements.
    rowStates_.shrink_to_fit();
    log_.clear();
    log_.shrink_to_fit();
}

void RecordStore::reserve(size_t versions) {
    rowStates_.reserve(versions);
    // Rounds up to whole chunks: 10000 versions at 4096 per chunk need 3.
    const size_t chunks = (versions + chunkRecords() - 1) / chunkRecords();
    chunks_.reserve(chunks);
    // Not filled, as in addUnfilledVersion: each version is written whole as it is added.
    while (chunks_.size() < chunks) {
        chunks_.push_back(
            std::make_unique_for_overwrite<std::byte[]>(chunkRecords() * layout_.size()));
    }
}

size_t RecordStore::memoryUsage() const {
    // Counts whole chunks even when partly filled, plus vector capacities; the field list and the
    // layout vectors are not included.
    return chunks_.size() * chunkRecords() * layout_.size() + rowStates_.capacity() +
           log_.capacity() * sizeof(LogEntry) + chunks_.capacity() * sizeof(chunks_[0]);
}

std::vector<uint32_t> currentVersions(const RecordStore& store) {
    std::vector<uint32_t> current;
    current.reserve(store.versionCount());
    for (uint32_t v = 0; v < store.versionCount(); ++v) {
        // Skips superseded, deleted and unused versions, leaving the records a table shows.
        if (RowState::isCurrent(store.rowState(v))) current.push_back(v);
    }
    return current;
}

}  // namespace varnello
