#pragma once

// The texts inside workbook records: BIFF8 unicode strings, BIFF5 byte strings, texts that go
// on across CONTINUE records, and the shared string table.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/ByteOrder.h"
#include "import/xls/Workbook.h"

namespace varnello::xls {

// Fails with "the workbook is damaged (a <record> record is too short)".
[[noreturn]] void damagedRecord(const char* record);

// Reads across a record and the CONTINUE records after it, as the shared string table and
// long formula results need: where characters go on in a new record, that record starts
// with a byte that says whether they are one or two bytes each.
class ContinuedReader {
  public:
    ContinuedReader(std::vector<std::span<const uint8_t>> segments, const char* what)
        : segments_(std::move(segments)), what_(what) {}

    bool atEnd() {
        while (segment_ < segments_.size() && pos_ == segments_[segment_].size()) {
            ++segment_;
            pos_ = 0;
        }
        return segment_ >= segments_.size();
    }
    uint8_t u8() {
        if (atEnd()) fail();
        return segments_[segment_][pos_++];
    }
    uint16_t u16() {
        const uint8_t lo = u8();
        return static_cast<uint16_t>(lo | (u8() << 8));
    }
    uint32_t u32() {
        const uint32_t lo = u16();
        return lo | (static_cast<uint32_t>(u16()) << 16);
    }
    void skip(size_t n) {
        while (n > 0) {
            if (atEnd()) fail();
            const size_t step = std::min(n, segments_[segment_].size() - pos_);
            pos_ += step;
            n -= step;
        }
    }
    // Appends count characters as UTF-8.
    void chars(size_t count, bool twoBytes, std::string& out);

  private:
    [[noreturn]] void fail() const;
    std::vector<std::span<const uint8_t>> segments_;
    size_t segment_ = 0;
    size_t pos_ = 0;
    const char* what_;
};

// A BIFF8 unicode string inside one record: 16-bit (long) or 8-bit (short) length, option
// flags, then the characters, appended to out as UTF-8. Returns the bytes used.
size_t biff8String(std::span<const uint8_t> body, size_t at, bool longLength, std::string& out,
                   const char* record);

// A BIFF5 byte string in the workbook's code page with a 16-bit or 8-bit length, appended to
// out as UTF-8.
void biff5String(std::span<const uint8_t> body, size_t at, bool longLength, int codePage,
                 std::string& out, const char* record);

// Reads the shared string table, the SST record's body and those of the CONTINUE records after
// it, into the workbook's texts; returns how many texts it read.
uint32_t readSharedStrings(std::vector<std::span<const uint8_t>> segments, Workbook& book);

}  // namespace varnello::xls
