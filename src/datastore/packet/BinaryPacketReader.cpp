/*
 * Parses a binary data packet in memory into a RecordStore. The packet holds a header of at least
 * 24 bytes, a description of each field with its properties, the table properties (only CHANGE_LOG
 * is kept), and then the records. Every read goes through Reader, which moves one cursor over the
 * bytes and turns any shortfall into the invalid-packet error, giving the byte offset.
 * readBinaryPacket sets the order: header, fields, table properties, an optional jump to the first
 * record, the records, and a check that nothing follows them.
 */
#include "datastore/packet/BinaryPacketReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/ByteOrder.h"
#include "common/DateTimeValue.h"
#include "common/TableBytes.h"
#include "datastore/packet/DataPacket.h"

namespace varnello {

namespace {

// The fixed part of the header is magic 4, major and minor version 2 each, header size 4, field
// count 2, record count 4, flags 4 and first-record offset 2 bytes; any larger header size is
// skipped past.
constexpr size_t kHeaderSize = 24;

// Binary field types: the base type in the low six bits, flags above.
constexpr unsigned kTypeInteger = 1;
constexpr unsigned kTypeFloat = 4;
constexpr unsigned kTypeDateTime = 8;
constexpr unsigned kTypeString = 9;
// On a String field, the varying-length flag goes with values that each carry a length byte; on a
// property, the array flag brings a 32-bit element count.
constexpr unsigned kVaryingLength = 0x40;
constexpr unsigned kArray = 0x80;

// A String without a WIDTH property holds at most what its length byte counts.
constexpr int kDefaultStringWidth = 255;

// Days from 31 December of the year 0, where the binary date-times count from, to the
// date-time origin of the tables.
const int64_t kBinaryEpochDays = -daysFromCivil(0, 12, 31);

// A cursor over the packet that checks every read against what is left.
class Reader {
  public:
    Reader(std::string_view bytes, std::string_view fileName)
        : bytes_(bytes), fileName_(fileName) {}

    [[noreturn]] void fail(std::string_view what) const {
        throwInvalidPacket(fileName_,
                           std::string(what) + " (at byte " + std::to_string(pos_) + ")");
    }

    size_t position() const { return pos_; }
    size_t left() const { return bytes_.size() - pos_; }
    void moveTo(size_t position) { pos_ = position; }

    // Takes a 64-bit count so that a length computed as element length times count cannot wrap
    // before it is compared with what is left.
    void need(uint64_t n, std::string_view what) const {
        if (n > left()) {
            fail("the file ends inside " + std::string(what) + ": " + std::to_string(n) +
                 " bytes needed, " + std::to_string(left()) + " left");
        }
    }
    // Returns a view into the packet bytes, so the result is only valid while those bytes are.
    std::string_view take(uint64_t n, std::string_view what) {
        need(n, what);
        const std::string_view out = bytes_.substr(pos_, static_cast<size_t>(n));
        pos_ += static_cast<size_t>(n);
        return out;
    }
    uint64_t unsignedValue(size_t size, std::string_view what) {
        return readLittleEndian(take(size, what));
    }
    uint8_t u8(std::string_view what) { return static_cast<uint8_t>(unsignedValue(1, what)); }
    uint16_t u16(std::string_view what) { return static_cast<uint16_t>(unsignedValue(2, what)); }
    uint32_t u32(std::string_view what) { return static_cast<uint32_t>(unsignedValue(4, what)); }
    double f64(std::string_view what) { return doubleFromBits(unsignedValue(8, what)); }
    // A name: one length byte and that many characters.
    std::string_view name(std::string_view what) { return take(u8(what), what); }

  private:
    std::string_view bytes_;
    std::string_view fileName_;
    size_t pos_ = 0;
};

// A property of a field or of the table: one value, or with the array flag a counted list.
struct Property {
    std::string_view name;
    uint16_t elementLength = 0;
    uint16_t type = 0;
    // Defaults to 1, so a property without the array flag holds one element of elementLength
    // bytes.
    uint32_t count = 1;
    std::string_view data;
};

Property readProperty(Reader& in, std::string_view what) {
    Property p;
    p.name = in.name(what);
    p.elementLength = in.u16(what);
    p.type = in.u16(what);
    if ((p.type & kArray) != 0) p.count = in.u32(what);
    // The data is consumed even when the caller ignores the property, which keeps the cursor on
    // the next one. The product is formed in 64 bits, up to 65535 × 4294967295, and need rejects
    // anything beyond what is left.
    p.data = in.take(uint64_t{p.elementLength} * p.count, what);
    return p;
}

// Accepts only four exact type and size pairs; flag bits take part in the comparison, so an
// integer with any flag set is rejected too.
FieldDef readField(Reader& in, size_t index, const FieldList& declared) {
    const std::string what = "the description of field " + std::to_string(index + 1);
    FieldDef field;
    field.name = std::string(in.name(what));
    const uint16_t size = in.u16(what);
    const uint16_t type = in.u16(what);
    in.u16(what);  // attributes: hidden, read-only, required, ...; the tables keep none
    const uint16_t properties = in.u16(what);

    const unsigned base = type & 0x3F;
    // 0x49 with size 1 is the only String form accepted; its width starts at 255 until a WIDTH
    // property or a declared field sets it.
    if (type == (kTypeString | kVaryingLength) && size == 1) {
        field.type = FieldType::String;
        field.size = kDefaultStringWidth;
    } else if (type == kTypeInteger && size == 4) {
        field.type = FieldType::Integer;
    } else if (type == kTypeFloat && size == 8) {
        field.type = FieldType::Float;
    } else if (type == kTypeDateTime && size == 8) {
        field.type = FieldType::DateTime;
    } else {
        in.fail("the field '" + tableBytesToUtf8(field.name) + "' has the binary type " +
                std::to_string(type) + " (base " + std::to_string(base) + ") of size " +
                std::to_string(size) + ", which no table of this program holds");
    }
    // Every property is read to keep the cursor in step. Only WIDTH on a String field, held as one
    // 1-, 2- or 4-byte number, changes anything, and it is capped at
    // RecordLayout::kMaxStringWidth.
    for (uint16_t k = 0; k < properties; ++k) {
        const Property p = readProperty(in, what);
        const bool oneNumber =
            (p.type & kArray) == 0 &&
            (p.elementLength == 1 || p.elementLength == 2 || p.elementLength == 4);
        if (field.type == FieldType::String && p.name == "WIDTH" && oneNumber) {
            field.size = static_cast<int>(
                std::min<uint64_t>(readLittleEndian(p.data), RecordLayout::kMaxStringWidth));
        }
    }
    // A declared width beats both WIDTH and the default, so a file with wider strings is read at
    // the table's own width.
    if (field.type == FieldType::String) {
        if (const auto width = declaredWidth(declared, field.name)) field.size = *width;
    }
    return field;
}

// Other table properties are read and dropped. A later CHANGE_LOG replaces an earlier one because
// the log is cleared first.
std::vector<LogEntry> readTableProperties(Reader& in) {
    std::vector<LogEntry> log;
    const uint16_t count = in.u16("the table properties");
    for (uint16_t k = 0; k < count; ++k) {
        const Property p = readProperty(in, "the table properties");
        if (p.name != "CHANGE_LOG") continue;
        if ((p.type & kArray) == 0 || p.elementLength != 4) {
            in.fail("CHANGE_LOG is not a list of 4-byte numbers");
        }
        log.clear();
        log.reserve(p.count / 3);
        // Entries are triples of 4-byte numbers, and an incomplete triple at the end is ignored: a
        // count of 7 gives entries from elements 0–2 and 3–5 and drops element 6.
        for (size_t i = 0; i + 2 < p.count; i += 3) {
            const auto at = [&](size_t n) {
                return static_cast<uint32_t>(readLittleEndian(p.data.substr(4 * n, 4)));
            };
            log.push_back({at(i), at(i + 1), at(i + 2)});
        }
    }
    return log;
}

// Milliseconds from 31 December of the year 0 as the tables keep them; null (empty) for a
// value that is not finite or lies outside the years 1 to 9999.
std::optional<int64_t> tableMilliseconds(double binary) {
    if (!std::isfinite(binary)) return std::nullopt;
    // nearbyint rounds to whole milliseconds; subtracting the epoch days in milliseconds moves the
    // value onto the tables' origin.
    const double linear =
        std::nearbyint(binary) - static_cast<double>(kBinaryEpochDays) * kMillisecondsPerDay;
    const double first = static_cast<double>(daysFromCivil(1, 1, 1)) * kMillisecondsPerDay;
    const double last = static_cast<double>(daysFromCivil(10000, 1, 1)) * kMillisecondsPerDay;
    // Accepts values from the start of 1 January of year 1 up to, but not including, 1 January
    // 10000.
    if (!(linear >= first && linear < last)) return std::nullopt;
    // The binary value counts straight on; the tables count the time of day forward from
    // midnight also before the origin.
    const auto ms = static_cast<int64_t>(linear);
    int64_t day = ms / kMillisecondsPerDay;
    int64_t time = ms % kMillisecondsPerDay;
    // Division truncates toward zero, so a negative ms leaves a negative remainder; this floors
    // it: ms = -1 gives day -1 and time kMillisecondsPerDay - 1.
    if (time < 0) {
        time += kMillisecondsPerDay;
        --day;
    }
    return joinDayAndTime(day, time);
}

// Each record is a state byte, then two null bits per field packed four fields to a byte, then the
// values of the non-null fields in field order.
void readRecords(Reader& in, uint32_t count, RecordStore& store) {
    const RecordLayout& layout = store.layout();
    const FieldList& fields = store.fields();
    // For example, 5 fields need 10 bits, so (10 + 7) / 8 = 2 bytes.
    const size_t flagBytes = (fields.size() * 2 + 7) / 8;
    // Each record needs at least the state byte and its flag bytes, so a larger count cannot be
    // met; checking before reserve keeps a bogus header from reserving a huge store.
    if (count > in.left() / (1 + flagBytes)) {
        in.fail("the header announces " + std::to_string(count) + " records, but only " +
                std::to_string(in.left()) + " bytes are left for them");
    }
    store.reserve(count);
    for (uint32_t r = 0; r < count; ++r) {
        const std::string what = "record " + std::to_string(r + 1);
        const uint8_t state = in.u8(what);
        const std::string_view flags = in.take(flagBytes, what);
        // The store hands out the version number, and the record's bytes are then filled in place
        // through the layout.
        const uint32_t version = store.addVersion(state);
        std::byte* record = store.record(version);
        for (size_t f = 0; f < fields.size(); ++f) {
            // Field f uses the two bits starting at 2*(f%4) in byte f/4; field 5 reads bits 2–3 of
            // byte 1.
            const unsigned bits = (static_cast<unsigned char>(flags[f / 4]) >> ((f % 4) * 2)) & 3u;
            if (bits != 0) continue;  // null: no value follows
            switch (fields[f].type) {
                case FieldType::String:
                    layout.setString(record, f, in.name(what));
                    break;
                case FieldType::Integer:
                    // The unsigned bits are taken as signed, so 0xFFFFFFFF reads as -1.
                    layout.setInteger(record, f, static_cast<int32_t>(in.u32(what)));
                    break;
                case FieldType::Float:
                    // NaN and the infinities: no table holds them, read as null
                    if (const double value = in.f64(what); std::isfinite(value)) {
                        layout.setFloat(record, f, value);
                    }
                    break;
                case FieldType::DateTime:
                    // A date-time that is not finite or lies outside the years 1 to 9999 is left
                    // unset.
                    if (const auto ms = tableMilliseconds(in.f64(what))) {
                        layout.setMilliseconds(record, f, *ms);
                    }
                    break;
            }
        }
    }
}

}  // namespace

RecordStore readBinaryPacket(std::string_view bytes, std::string_view fileName,
                             const FieldList& declared) {
    Reader in(bytes, fileName);
    const std::string_view magic = in.take(4, "the header");
    // Checked here as well, so bytes that begin CD AB 00 00, which isBinaryPacket also sends here,
    // are rejected with this message.
    if (std::memcmp(magic.data(), "\x96\x19\xE0\xBD", 4) != 0) {
        in.fail("a binary data packet of a kind this program does not read");
    }
    const uint16_t major = in.u16("the header");
    const uint16_t minor = in.u16("the header");
    if (major > 3 || minor > 3) {
        in.fail("version " + std::to_string(major) + "." + std::to_string(minor) +
                " of the binary data packet is not known");
    }
    const uint32_t headerSize = in.u32("the header");
    const uint16_t fieldCount = in.u16("the header");
    const uint32_t recordCount = in.u32("the header");
    const uint32_t flags = in.u32("the header");
    const uint16_t firstRecord = in.u16("the header");
    if (headerSize < kHeaderSize) {
        in.fail("the header size " + std::to_string(headerSize) + " is below 24");
    }
    // Skips header bytes beyond the fixed 24; take fails if the file ends first.
    in.take(headerSize - kHeaderSize, "the header");
    // Flag bit 1 must be set, since the records cannot be laid out without the fields.
    if ((flags & 1) == 0) in.fail("the packet holds no field list");

    FieldList fields;
    for (uint16_t f = 0; f < fieldCount; ++f)
        fields.push_back(readField(in, f, declared));
    std::vector<LogEntry> log = readTableProperties(in);
    // With flag bit 2, the records start at firstRecord rather than right after the table
    // properties. That offset may not point back into bytes already read or past the end.
    if ((flags & 2) != 0) {
        if (firstRecord < in.position() || firstRecord > bytes.size()) {
            in.fail("the first record is said to start at byte " + std::to_string(firstRecord) +
                    ", inside the field list or beyond the end");
        }
        in.moveTo(firstRecord);
    }

    // The fields move into the store, and readRecords takes the same list back through
    // store.fields() and store.layout().
    RecordStore store(std::move(fields));
    readRecords(in, recordCount, store);
    // Trailing bytes make the packet invalid; they are not ignored.
    if (in.left() != 0) {
        in.fail(std::to_string(in.left()) + " bytes follow the last record");
    }
    store.changeLog() = std::move(log);
    return store;
}

}  // namespace varnello
