/*
 * Writes BIFF5 or BIFF8 workbook streams, and wraps any stream in a compound file.
 * WorkbookStreamWriter keeps globals records in one buffer and each sheet's cell records in
 * another. stream() lays out a start record, the globals, one sheet-list record per sheet, the
 * BIFF8 shared strings, and an end record, followed by each sheet's own start, records and end.
 * Once each sheet's offset is known, stream() writes it back into that sheet's list record.
 * compoundFile() is independent of the writer: it puts the stream in sectors after the header,
 * then the allocation table, any further table-of-tables sectors and one directory sector.
 */
#include "support/WorkbookWriter.h"

#include <algorithm>
#include <cstring>

namespace varnello::xls {

namespace {

// Writes v low byte first: 0x1234 becomes 34 12.
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v));
    put16(out, static_cast<uint16_t>(v >> 16));
}

// Overwrites four bytes already present in out, low byte first; at + 4 must not exceed out.size().
void set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Because every record is framed with its 4-byte header, the records in a buffer can later be
// walked by their length fields, as addXf does.
void append(std::vector<uint8_t>& out, uint16_t type, std::span<const uint8_t> body) {
    const std::vector<uint8_t> record = biffRecord(type, body);
    out.insert(out.end(), record.begin(), record.end());
}

// The BIFF8 body has eight more bytes, 16 instead of 8. stream() passes one kind for the globals
// and another for each sheet.
std::vector<uint8_t> bof(bool biff8, uint16_t kind) {
    std::vector<uint8_t> body;
    put16(body, biff8 ? 0x0600 : 0x0500);
    put16(body, kind);
    put16(body, 0);  // build
    put16(body, 1996);
    if (biff8) {
        put32(body, 0);
        put32(body, 0x0006);
    }
    return body;
}

std::vector<uint8_t> cellHeader(uint16_t row, uint16_t col, uint16_t xf) {
    std::vector<uint8_t> body;
    put16(body, row);
    put16(body, col);
    put16(body, xf);
    return body;
}

// A BIFF8 string of Latin-1 characters, stored one byte each.
void putBiff8String(std::vector<uint8_t>& out, std::string_view latin1, bool longLength) {
    // A long length takes two bytes and a short one takes one; "ab" with a long length gives 02 00
    // 00 61 62.
    if (longLength) {
        put16(out, static_cast<uint16_t>(latin1.size()));
    } else {
        out.push_back(static_cast<uint8_t>(latin1.size()));
    }
    out.push_back(0);
    out.insert(out.end(), latin1.begin(), latin1.end());
}

constexpr uint32_t kEnd = 0xFFFFFFFE;
constexpr uint32_t kFree = 0xFFFFFFFF;

}  // namespace

// A 4-byte header of type and body length, both low byte first, comes before the body. An empty
// body gives only the header, as for the end records in stream().
std::vector<uint8_t> biffRecord(uint16_t type, std::span<const uint8_t> body) {
    std::vector<uint8_t> out;
    out.reserve(body.size() + 4);
    put16(out, type);
    put16(out, static_cast<uint16_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Versions below 8 get the BIFF5 layout. The code-page record is added first, so it comes before
// every format and XF.
WorkbookStreamWriter::WorkbookStreamWriter(int biffVersion) : biff8_(biffVersion >= 8) {
    std::vector<uint8_t> codePage;
    put16(codePage, biff8_ ? 1200 : 1252);
    globalsRecord(0x0042, codePage);
}

void WorkbookStreamWriter::globalsRecord(uint16_t type, std::vector<uint8_t> body) {
    append(globals_, type, body);
}

void WorkbookStreamWriter::addFormat(uint16_t number, std::string_view code) {
    std::vector<uint8_t> body;
    put16(body, number);
    if (biff8_) {
        putBiff8String(body, code, true);
    } else {
        body.push_back(static_cast<uint8_t>(code.size()));
        body.insert(body.end(), code.begin(), code.end());
    }
    globalsRecord(0x041E, body);
}

// The body is zeros except bytes 2 and 3, which hold the format number. The index is found by
// walking globals_ and counting records of this type, XFs passed straight to globalsRecord
// included, then subtracting one for the record just added. So the first XF returns 0 and the
// third returns 2.
uint16_t WorkbookStreamWriter::addXf(uint16_t formatNumber) {
    std::vector<uint8_t> body(biff8_ ? 20 : 16, 0);
    body[2] = static_cast<uint8_t>(formatNumber);
    body[3] = static_cast<uint8_t>(formatNumber >> 8);
    globalsRecord(0x00E0, body);
    uint16_t count = 0;
    for (size_t at = 0; at + 4 <= globals_.size();) {
        const uint16_t type = static_cast<uint16_t>(globals_[at] | (globals_[at + 1] << 8));
        const size_t length = static_cast<size_t>(globals_[at + 2] | (globals_[at + 3] << 8));
        if (type == 0x00E0) ++count;
        at += 4 + length;
    }
    return static_cast<uint16_t>(count - 1);
}

void WorkbookStreamWriter::addSheet(std::string_view name) {
    sheets_.push_back({std::string(name), {}});
}

void WorkbookStreamWriter::number(uint16_t row, uint16_t col, double value, uint16_t xf) {
    std::vector<uint8_t> body = cellHeader(row, col, xf);
    uint64_t bits;
    // The double's bits are copied into an integer and written low word first, low byte first.
    std::memcpy(&bits, &value, sizeof bits);
    put32(body, static_cast<uint32_t>(bits));
    put32(body, static_cast<uint32_t>(bits >> 32));
    sheetRecord(0x0203, body);
}

void WorkbookStreamWriter::text(uint16_t row, uint16_t col, std::string_view latin1) {
    std::vector<uint8_t> body = cellHeader(row, col, 0);
    if (biff8_) {
        // BIFF8 cells store an index into sharedStrings_, taken before the push: the first text
        // gets 0. Repeated texts get separate entries.
        put32(body, static_cast<uint32_t>(sharedStrings_.size()));
        sharedStrings_.emplace_back(latin1);
        sheetRecord(0x00FD, body);
    } else {
        // BIFF5 keeps the text inline, after a 2-byte length.
        put16(body, static_cast<uint16_t>(latin1.size()));
        body.insert(body.end(), latin1.begin(), latin1.end());
        sheetRecord(0x0204, body);
    }
}

void WorkbookStreamWriter::sheetRecord(uint16_t type, std::vector<uint8_t> body) {
    // Cells written before any addSheet go to a sheet named Sheet1, which is added here.
    if (sheets_.empty()) addSheet("Sheet1");
    append(sheets_.back().records, type, body);
}

std::vector<uint8_t> WorkbookStreamWriter::stream() const {
    std::vector<uint8_t> out;
    append(out, 0x0809, bof(biff8_, 0x0005));
    out.insert(out.end(), globals_.begin(), globals_.end());
    std::vector<size_t> positionFields;
    for (const SheetRecords& sheet : sheets_) {
        std::vector<uint8_t> body;
        put32(body, 0);  // filled in below
        put16(body, 0);  // visible worksheet
        if (biff8_) {
            putBiff8String(body, sheet.name, false);
        } else {
            body.push_back(static_cast<uint8_t>(sheet.name.size()));
            body.insert(body.end(), sheet.name.begin(), sheet.name.end());
        }
        // Remembers where the zero placeholder sits, right after this record's 4-byte header, so
        // it can be patched once the sheet's offset is known.
        positionFields.push_back(out.size() + 4);
        append(out, 0x0085, body);
    }
    if (biff8_ && !sharedStrings_.empty()) {
        std::vector<uint8_t> body;
        // Both counts are the number of strings, since text() never merges duplicates.
        put32(body, static_cast<uint32_t>(sharedStrings_.size()));
        put32(body, static_cast<uint32_t>(sharedStrings_.size()));
        for (const std::string& s : sharedStrings_)
            putBiff8String(body, s, true);
        // Records hold at most 8224 bytes; the rest goes on in CONTINUE records, each
        // string whole (our strings are short).
        size_t start = 0;
        uint16_t type = 0x00FC;
        while (start < body.size()) {
            size_t end = std::min(body.size(), start + 8224);
            if (end < body.size()) {
                // Cut after the last string that ends in this piece.
                size_t at = type == 0x00FC ? 8 : start, last = at;
                while (at < body.size()) {
                    const size_t len = static_cast<size_t>(body[at] | (body[at + 1] << 8)) + 3;
                    if (at + len > end) break;
                    at += len;
                    last = at;
                }
                // When no whole string fits, a continuation piece still advances by one byte, so
                // the loop always ends.
                end = std::max(last, start + 1);
            }
            append(out, type, std::span<const uint8_t>(body).subspan(start, end - start));
            start = end;
            type = 0x003C;
        }
    }
    // Ends the globals; the sheets' substreams follow it.
    append(out, 0x000A, {});
    for (size_t i = 0; i < sheets_.size(); ++i) {
        // The value is out.size() at the moment this sheet's start record is appended, that is,
        // its byte offset in the stream.
        set32(out, positionFields[i], static_cast<uint32_t>(out.size()));
        append(out, 0x0809, bof(biff8_, 0x0010));
        out.insert(out.end(), sheets_[i].records.begin(), sheets_[i].records.end());
        append(out, 0x000A, {});
    }
    return out;
}

std::vector<uint8_t> compoundFile(std::span<const uint8_t> stream, std::string_view streamName) {
    constexpr size_t kSector = 512;
    // Short streams are padded to 4096 bytes, the cutoff written into the header below, so the
    // stream is kept in ordinary sectors.
    const size_t size = std::max<size_t>(stream.size(), 4096);
    const size_t dataSectors = (size + kSector - 1) / kSector;
    size_t fatSectors = 1, difatSectors = 0;
    // The allocation table must also cover its own sectors, the table-of-tables sectors and the
    // directory sector. It grows until that fits. The header lists 109 table sectors and each
    // further sector lists 127, while each table sector holds 128 entries. For 10 data sectors,
    // (10 + 1 + 0 + 1 + 127) / 128 gives 1 table sector.
    while (true) {
        difatSectors = fatSectors > 109 ? (fatSectors - 109 + 126) / 127 : 0;
        const size_t needed = (dataSectors + fatSectors + difatSectors + 1 + 127) / 128;
        if (needed <= fatSectors) break;
        fatSectors = needed;
    }
    const size_t firstFat = dataSectors;
    const size_t firstDifat = firstFat + fatSectors;
    const size_t directory = firstDifat + difatSectors;
    // For a 5000-byte stream, sectors 0 to 9 hold data, 10 holds the table and 11 the directory,
    // giving 13 × 512 bytes with the header.
    const size_t totalSectors = directory + 1;

    std::vector<uint8_t> out((totalSectors + 1) * kSector, 0);
    // The header takes the first 512 bytes, so sector 0 starts at byte 512.
    const auto sectorAt = [&](size_t index) { return (index + 1) * kSector; };

    static constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(out.data(), kSignature, 8);
    out[0x18] = 0x3E;
    out[0x1A] = 3;
    out[0x1C] = 0xFE;
    out[0x1D] = 0xFF;
    out[0x1E] = 9;
    out[0x20] = 6;
    // Writes the table size, the directory sector, the 4096 cutoff, and the start and count of the
    // table-of-tables chain, with kEnd where a chain is empty.
    set32(out, 0x2C, static_cast<uint32_t>(fatSectors));
    set32(out, 0x30, static_cast<uint32_t>(directory));
    set32(out, 0x38, 4096);
    set32(out, 0x3C, kEnd);
    set32(out, 0x44, difatSectors ? static_cast<uint32_t>(firstDifat) : kEnd);
    set32(out, 0x48, static_cast<uint32_t>(difatSectors));
    for (size_t i = 0; i < 109; ++i) {
        set32(out, 0x4C + 4 * i, i < fatSectors ? static_cast<uint32_t>(firstFat + i) : kFree);
    }
    // Sector d lists table sectors 109 + 127d onward, so d = 0 covers 109 to 235. Its last slot
    // links to the next such sector, or to kEnd.
    for (size_t d = 0; d < difatSectors; ++d) {
        const size_t at = sectorAt(firstDifat + d);
        for (size_t i = 0; i < 127; ++i) {
            const size_t fat = 109 + d * 127 + i;
            set32(out, at + 4 * i,
                  fat < fatSectors ? static_cast<uint32_t>(firstFat + fat) : kFree);
        }
        set32(out, at + 4 * 127,
              d + 1 < difatSectors ? static_cast<uint32_t>(firstDifat + d + 1) : kEnd);
    }
    // The allocation table.
    const auto setFat = [&](size_t index, uint32_t value) {
        set32(out, sectorAt(firstFat + index / 128) + 4 * (index % 128), value);
    };
    // Every entry starts free. Then the data sectors are chained in order, 0 to 1 and on to kEnd,
    // and the table's own sectors, the table-of-tables sectors and the directory get their own
    // reserved values.
    for (size_t i = 0; i < fatSectors * 128; ++i)
        setFat(i, kFree);
    for (size_t i = 0; i < dataSectors; ++i)
        setFat(i, i + 1 < dataSectors ? static_cast<uint32_t>(i + 1) : kEnd);
    for (size_t i = 0; i < fatSectors; ++i)
        setFat(firstFat + i, 0xFFFFFFFD);
    for (size_t i = 0; i < difatSectors; ++i)
        setFat(firstDifat + i, 0xFFFFFFFC);
    setFat(directory, kEnd);

    // Padding past the stream stays zero from the vector's initialisation.
    std::memcpy(out.data() + sectorAt(0), stream.data(), stream.size());

    // The directory: the root and the stream, then two unused entries.
    const size_t dir = sectorAt(directory);
    const auto entry = [&](size_t index, std::string_view name, uint8_t type, uint32_t child,
                           uint32_t start, uint32_t length) {
        // Each name character goes to the low byte of a 2-byte unit. The length field counts bytes
        // including the terminating null, so "Workbook" gives 18.
        const size_t at = dir + 128 * index;
        for (size_t i = 0; i < name.size(); ++i)
            out[at + 2 * i] = static_cast<uint8_t>(name[i]);
        out[at + 0x40] = static_cast<uint8_t>(2 * (name.size() + 1));
        out[at + 0x42] = type;
        out[at + 0x43] = 1;  // black
        set32(out, at + 0x44, kFree);
        set32(out, at + 0x48, kFree);
        set32(out, at + 0x4C, child);
        set32(out, at + 0x74, start);
        set32(out, at + 0x78, length);
    };
    entry(0, "Root Entry", 5, 1, kEnd, 0);
    // The declared length is the padded size, so a 1000-byte stream is declared as 4096 bytes.
    entry(1, streamName, 2, kFree, 0, static_cast<uint32_t>(size));
    // The other two entries in the sector get free sibling and child links, so they read as
    // unused.
    for (size_t i = 2; i < 4; ++i) {
        set32(out, dir + 128 * i + 0x44, kFree);
        set32(out, dir + 128 * i + 0x48, kFree);
        set32(out, dir + 128 * i + 0x4C, kFree);
    }
    return out;
}

}  // namespace varnello::xls
