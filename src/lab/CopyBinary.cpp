/*
 * Writes and reads the server's binary COPY data. CopyWriter appends the header when constructed,
 * then takes rows through beginRow and one add call per field, all integers big-endian, and finish
 * appends the trailer. CopyReader takes data in pieces through feed. nextRow waits until the
 * header and a whole row are buffered, then the typed readers consume that row's fields in order,
 * each checking its length. The reader keeps the current row's bytes until all its fields are read
 * and drops consumed rows on the next feed.
 */
#include "lab/CopyBinary.h"

#include <bit>
#include <type_traits>

namespace varnello::lab {

namespace {

// The length is given because the signature holds a NUL byte that would end a plain literal early.
constexpr std::string_view kSignature("PGCOPY\n\377\r\n\0", 11);
constexpr size_t kHeaderBytes = 11 + 4 + 4;  // signature, flags, header extension length

// Big-endian bytes of an integer of 2, 4 or 8 bytes, and back.
template <class T>
T fromBigEndian(const char* bytes) {
    // Builds the value unsigned and casts at the end, so FF FF read as int16_t gives -1, and 00 00
    // 01 00 read as int32_t gives 256.
    std::make_unsigned_t<T> value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<std::make_unsigned_t<T>>((value << 8) |
                                                     static_cast<unsigned char>(bytes[i]));
    return static_cast<T>(value);
}

}  // namespace

CopyWriter::CopyWriter() {
    data_.append(kSignature);
    // The flags word and the header extension length, both 0.
    put<int32_t>(0);
    put<int32_t>(0);
}

template <class T>
void CopyWriter::put(T value) {
    auto bits = static_cast<std::make_unsigned_t<T>>(value);
    char bytes[sizeof(T)];
    // Fills the bytes from last to first with the lowest byte of bits, so the most significant
    // byte is written first.
    for (size_t i = sizeof(T); i-- > 0; bits = static_cast<decltype(bits)>(bits >> 8))
        bytes[i] = static_cast<char>(bits & 0xFF);
    data_.append(bytes, sizeof(T));
}

void CopyWriter::beginRow(int16_t fields) {
    put<int16_t>(fields);
}
void CopyWriter::addNull() {
    put<int32_t>(-1);
}

void CopyWriter::addText(std::string_view utf8) {
    put<int32_t>(static_cast<int32_t>(utf8.size()));
    data_.append(utf8);
}

void CopyWriter::addInteger(int32_t value) {
    put<int32_t>(4);
    put<int32_t>(value);
}

void CopyWriter::addFloat(double value) {
    put<int32_t>(8);
    // The double's IEEE bits go out as an eight-byte big-endian integer; floating() reverses this.
    put<uint64_t>(std::bit_cast<uint64_t>(value));
}

void CopyWriter::addTimestamp(int64_t microseconds) {
    put<int32_t>(8);
    put<int64_t>(microseconds);
}

const std::string& CopyWriter::finish() {
    put<int16_t>(-1);
    return data_;
}

void CopyReader::feed(std::string_view piece) {
    compact();
    buffer_.append(piece);
}

// Drops the rows already read, so the buffer holds about one message.
void CopyReader::compact() {
    if (at_ == 0) return;
    if (left_ > 0) return;  // the current row is still being read
    // Views returned by field() point into buffer_, and they become invalid here and on the append
    // in feed.
    buffer_.erase(0, at_);
    at_ = 0;
    row_ = 0;
}

bool CopyReader::nextRow(int16_t expectedFields) {
    if (left_ != 0) throw CopyFormatError{"a row was not read to its end"};
    if (!header_) {
        // Waits for 19 bytes: the signature, the flags and the extension length at offset 15.
        if (buffer_.size() < kHeaderBytes) return false;
        if (std::string_view(buffer_).substr(0, kSignature.size()) != kSignature)
            throw CopyFormatError{"the data does not start with the binary COPY signature"};
        const auto extension = fromBigEndian<uint32_t>(buffer_.data() + 15);
        if (extension > buffer_.size() - kHeaderBytes) {
            // An extension longer than 1 MiB is refused rather than waited for.
            if (extension > (1u << 20)) throw CopyFormatError{"a header extension too long"};
            return false;
        }
        at_ = kHeaderBytes + extension;
        header_ = true;
    }
    if (ended_) return false;
    // Too few bytes for the field count, so this waits for more data.
    if (buffer_.size() - at_ < 2) return false;
    const auto fields = fromBigEndian<int16_t>(buffer_.data() + at_);
    if (fields == -1) {
        at_ += 2;
        ended_ = true;
        return false;
    }
    if (fields != expectedFields) throw CopyFormatError{"a row with an unexpected field count"};
    // The whole row must be present before its fields are read.
    size_t end = at_ + 2;
    for (int16_t f = 0; f < fields; ++f) {
        if (buffer_.size() - end < 4) return false;
        const auto width = fromBigEndian<int32_t>(buffer_.data() + end);
        end += 4;
        if (width < -1) throw CopyFormatError{"a field with a negative length"};
        if (width > 0) {
            if (static_cast<size_t>(width) > buffer_.size() - end) return false;
            end += static_cast<size_t>(width);
        }
    }
    // Only the field count is consumed here; field() reads each length and value from at_.
    at_ += 2;
    row_ = at_;
    left_ = fields;
    return true;
}

void CopyReader::requireEnd() const {
    if (!ended_ || left_ != 0 || at_ != buffer_.size())
        throw CopyFormatError{"the data did not end with the COPY trailer"};
}

std::optional<std::string_view> CopyReader::field(int32_t width) {
    if (left_ == 0) throw CopyFormatError{"a row has fewer fields than expected"};
    // nextRow checked that the row's fields lie within the buffer.
    const auto length = fromBigEndian<int32_t>(buffer_.data() + at_);
    at_ += 4;
    --left_;
    if (length == -1) return std::nullopt;
    // A width of -1 accepts any length; the typed readers pass their fixed size, for example 4 for
    // integer and 1 for boolean.
    if (width >= 0 && length != width) throw CopyFormatError{"a field of an unexpected width"};
    const std::string_view value(buffer_.data() + at_, static_cast<size_t>(length));
    at_ += static_cast<size_t>(length);
    return value;
}

std::optional<std::string_view> CopyReader::text() {
    return field(-1);
}

std::optional<int32_t> CopyReader::integer() {
    const auto bytes = field(4);
    if (!bytes) return std::nullopt;
    return fromBigEndian<int32_t>(bytes->data());
}

std::optional<bool> CopyReader::boolean() {
    const auto bytes = field(1);
    if (!bytes) return std::nullopt;
    // Any non-zero byte reads as true.
    return (*bytes)[0] != 0;
}

std::optional<double> CopyReader::floating() {
    const auto bytes = field(8);
    if (!bytes) return std::nullopt;
    return std::bit_cast<double>(fromBigEndian<uint64_t>(bytes->data()));
}

std::optional<int64_t> CopyReader::timestamp() {
    const auto bytes = field(8);
    if (!bytes) return std::nullopt;
    return fromBigEndian<int64_t>(bytes->data());
}

}  // namespace varnello::lab
