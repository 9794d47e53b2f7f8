/*
 * Decodes the strings of BIFF records into UTF-8. biff8String reads one string within a record
 * body. biff5String reads one in a code page. readSharedStrings walks the shared string table
 * across its segments with ContinuedReader. Utf16Sink keeps a pending high surrogate between put
 * calls, so a pair split across segments still joins. Records too short for what they declare
 * throw an Error naming the record.
 */
#include "import/xls/BiffStrings.h"

#include <algorithm>

#include "common/CodePages.h"
#include "common/Cp1252.h"
#include "common/Error.h"

namespace varnello::xls {

namespace {

// Appends UTF-16 code units as UTF-8; a lone surrogate becomes U+FFFD.
class Utf16Sink {
  public:
    explicit Utf16Sink(std::string& out) : out_(out) {}
    // Flushing on destruction turns a high surrogate left at a string's end into U+FFFD.
    ~Utf16Sink() { flush(); }
    void put(char16_t unit) {
        // A pending high surrogate joins only a low surrogate that comes right after it. Otherwise
        // it becomes U+FFFD and the current unit is handled on its own.
        if (high_) {
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                appendUtf8(out_, 0x10000 + ((static_cast<char32_t>(high_) - 0xD800) << 10) +
                                     (unit - 0xDC00));
                high_ = 0;
                return;
            }
            appendUtf8(out_, 0xFFFD);
            high_ = 0;
        }
        if (unit < 0x80) {
            out_ += static_cast<char>(unit);
        } else if (unit >= 0xD800 && unit <= 0xDBFF) {
            high_ = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            appendUtf8(out_, 0xFFFD);
        } else {
            appendUtf8(out_, unit);
        }
    }
    void flush() {
        if (high_) appendUtf8(out_, 0xFFFD);
        high_ = 0;
    }

  private:
    std::string& out_;
    char16_t high_ = 0;
};

// Characters of a BIFF8 string: one byte each (the low bytes of UTF-16, that is Latin-1)
// or two.
void appendChars(const uint8_t* p, size_t count, bool twoBytes, Utf16Sink& sink, std::string& out) {
    if (twoBytes) {
        for (size_t i = 0; i < count; ++i)
            sink.put(readU16(p + 2 * i));
    } else {
        // A one-byte character cannot complete a pair, so a pending high surrogate is written out
        // as U+FFFD first.
        sink.flush();
        for (size_t i = 0; i < count; ++i) {
            const uint8_t c = p[i];
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else {
                // Bytes 0x80 to 0xFF are U+0080 to U+00FF and take two UTF-8 bytes; for example,
                // 0xE9 gives 0xC3 0xA9.
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
    }
}

}  // namespace

void damagedRecord(const char* record) {
    throw Error(formatMessage("the workbook is damaged (a %s record is too short)", {record}));
}

void ContinuedReader::chars(size_t count, bool twoBytes, std::string& out) {
    Utf16Sink sink(out);
    while (count > 0) {
        // At a segment's end the characters go on in the next segment. Bit 0 of its first byte
        // gives their width, which may differ from the width in the earlier segment.
        if (segment_ < segments_.size() && pos_ == segments_[segment_].size()) {
            // The characters go on in the next record, which starts with their width.
            ++segment_;
            pos_ = 0;
            if (segment_ >= segments_.size() || segments_[segment_].empty()) fail();
            twoBytes = (segments_[segment_][pos_++] & 0x01) != 0;
        }
        if (segment_ >= segments_.size()) fail();
        const std::span<const uint8_t> s = segments_[segment_];
        const size_t width = twoBytes ? 2 : 1;
        // Only whole characters are taken from the segment. A single byte left where two-byte
        // characters are expected gives n of zero and fails.
        const size_t n = std::min(count, (s.size() - pos_) / width);
        if (n == 0) fail();
        appendChars(s.data() + pos_, n, twoBytes, sink, out);
        pos_ += n * width;
        count -= n;
    }
}

void ContinuedReader::fail() const {
    throw Error(formatMessage("the workbook is damaged (%s runs past its records)", {what_}));
}

size_t biff8String(std::span<const uint8_t> body, size_t at, bool longLength, std::string& out,
                   const char* record) {
    const size_t header = longLength ? 3 : 2;
    if (body.size() < at + header) damagedRecord(record);
    const size_t count = longLength ? readU16(body.data() + at) : body[at];
    const uint8_t flags = body[at + header - 1];
    size_t pos = at + header;
    // These fields only move the start of the characters. The returned length covers the header,
    // these fields and the characters, not the run or phonetic data.
    if (flags & 0x08) pos += 2;  // rich-text run count
    if (flags & 0x04) pos += 4;  // phonetic data size
    const size_t width = (flags & 0x01) ? 2 : 1;
    // Dividing the remaining size by the width, rather than multiplying count by it, keeps the
    // bound check from overflowing.
    if (pos > body.size() || (body.size() - pos) / width < count) damagedRecord(record);
    Utf16Sink sink(out);
    appendChars(body.data() + pos, count, width == 2, sink, out);
    return pos + count * width - at;
}

void biff5String(std::span<const uint8_t> body, size_t at, bool longLength, int codePage,
                 std::string& out, const char* record) {
    const size_t header = longLength ? 2 : 1;
    if (body.size() < at + header) damagedRecord(record);
    const size_t count = longLength ? readU16(body.data() + at) : body[at];
    // The check above guarantees the header fits, so this subtraction cannot wrap.
    if (body.size() - at - header < count) damagedRecord(record);
    appendCodePageAsUtf8(
        out, codePage,
        std::string_view(reinterpret_cast<const char*>(body.data() + at + header), count));
}

uint32_t readSharedStrings(std::vector<std::span<const uint8_t>> segments, Workbook& book) {
    // The first segment opens with eight bytes. The 32-bit value at offset 4 is taken as the
    // number of strings, and the strings follow.
    if (segments[0].size() < 8) damagedRecord("SST");
    const uint32_t unique = readU32(segments[0].data() + 4);
    segments[0] = segments[0].subspan(8);
    ContinuedReader in(std::move(segments), "the shared string table");
    uint32_t read = 0;
    std::string& texts = book.textBuffer();
    // Reading stops early when the segments run out, so the result may be smaller than the
    // announced count.
    for (uint32_t i = 0; i < unique && !in.atEnd(); ++i) {
        const uint16_t count = in.u16();
        const uint8_t flags = in.u8();
        const uint16_t runs = (flags & 0x08) ? in.u16() : 0;
        const uint32_t phonetic = (flags & 0x04) ? in.u32() : 0;
        in.chars(count, (flags & 0x01) != 0, texts);
        in.skip(4 * static_cast<size_t>(runs));
        in.skip(phonetic);
        // chars appends straight into the workbook's text buffer. endText is called once for each
        // string, after its runs and phonetic data are skipped.
        book.endText();
        ++read;
    }
    return read;
}

}  // namespace varnello::xls
