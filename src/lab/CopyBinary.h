#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnello::lab {

// The binary COPY format of the server: a signature and header, then per row a field count
// and each field as a 32-bit length (-1: NULL) and its bytes, all integers big-endian; a
// field count of -1 ends the data. Timestamps are microseconds since 2000-01-01 00:00.

class CopyWriter {
  public:
    CopyWriter();
    void beginRow(int16_t fields);
    void addNull();
    void addText(std::string_view utf8);
    void addInteger(int32_t value);
    void addFloat(double value);
    void addTimestamp(int64_t microseconds);
    // Ends the data and gives it.
    const std::string& finish();
    void reserve(size_t bytes) { data_.reserve(bytes); }

  private:
    template <class T>
    void put(T value);
    std::string data_;
};

// Thrown on data that breaks the format; the caller names the server.
struct CopyFormatError {
    std::string what;
};

// Reads binary COPY data that arrives in pieces (the server sends one row per message, the
// header with the first). Bounds-checked: damaged data fails with CopyFormatError.
class CopyReader {
  public:
    // Appends a piece of data.
    void feed(std::string_view piece);
    // The next whole row: false when the data has none yet (or has ended).
    bool nextRow(int16_t expectedFields);
    bool ended() const { return ended_; }
    // Fails unless the data ended with its trailer and nothing after it.
    void requireEnd() const;

    // The fields of the current row, in order.
    std::optional<std::string_view> text();
    std::optional<int32_t> integer();
    std::optional<bool> boolean();
    std::optional<double> floating();
    std::optional<int64_t> timestamp();

  private:
    std::optional<std::string_view> field(int32_t width);
    void compact();

    std::string buffer_;
    size_t row_ = 0;    // start of the current row's fields
    size_t at_ = 0;     // next unread byte
    int16_t left_ = 0;  // fields of the current row not yet read
    bool header_ = false;
    bool ended_ = false;
};

}  // namespace varnello::lab
