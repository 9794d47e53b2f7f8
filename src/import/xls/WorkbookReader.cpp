/*
 * Reads an Excel 97 or 95 workbook into a Workbook. readWorkbookBytes finds the Workbook or Book
 * stream in the OLE2 compound file, and Parser walks that stream's records. It first reads the
 * globals substream up to its EOF, which gives the code page, date system, sheet list, shared
 * strings, FORMAT and XF records. It then reads each worksheet substream at the offset its
 * BOUNDSHEET record gives. Each sheet's cells are gathered in read order and passed to
 * Sheet::setCells. At the end the FORMAT codes are added and compiled. Damaged or unsupported
 * input throws Error.
 */
#include "import/xls/WorkbookReader.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/ByteOrder.h"
#include "common/CodePages.h"
#include "common/Error.h"
#include "common/WholeFile.h"
#include "import/WorkbookFileBytes.h"
#include "import/xls/BiffStrings.h"
#include "import/xls/CompoundFile.h"

namespace varnello::xls {

namespace {

// Record types.
enum : uint16_t {
    kFormula = 0x0006,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kMulBlank = 0x00BE,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kDimensions = 0x0200,
    kBlank = 0x0201,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kArray = 0x0221,
    kTable = 0x0236,
    kRk = 0x027E,
    kFormat = 0x041E,
    kShrFmla = 0x04BC,
    kBof = 0x0809,
};

constexpr uint16_t kBofGlobals = 0x0005;
constexpr uint16_t kBofWorksheet = 0x0010;

// One record: a 2-byte type and a 2-byte length, then that many body bytes. next is the offset
// just past the body.
struct Record {
    uint16_t type = 0;
    std::span<const uint8_t> body;
    size_t next = 0;  // offset of the following record
};

// The record at an offset, or nothing at the end of the stream.
std::optional<Record> recordAt(std::span<const uint8_t> stream, size_t offset) {
    // An offset at or past the end means the stream ended between records. A header or body cut
    // short throws instead.
    if (offset >= stream.size()) return std::nullopt;
    if (stream.size() - offset < 4) throw Error("the workbook stream is truncated");
    const uint16_t type = readU16(stream.data() + offset);
    const uint16_t length = readU16(stream.data() + offset + 2);
    // offset is below the size here, so this subtraction cannot wrap.
    if (stream.size() - offset - 4 < length) throw Error("the workbook stream is truncated");
    return Record{type, stream.subspan(offset + 4, length), offset + 4 + length};
}

// One BOUNDSHEET entry. position is the stream offset of the sheet's BOF, which readWorksheet
// starts from.
struct BoundSheet {
    uint32_t position = 0;
    uint8_t visibility = 0;
    uint8_t type = 0;     // 0 worksheet, 1 macro sheet, 2 chart, 6 module
    std::string rawName;  // as stored: code-page bytes (BIFF5) or already UTF-8 (BIFF8)
};

class Parser {
  public:
    explicit Parser(std::span<const uint8_t> stream) : stream_(stream) {}

    Workbook run() {
        const std::optional<Record> bof = recordAt(stream_, 0);
        if (!bof || bof->type != kBof) {
            // These record types open streams of an older format, which get their own message.
            if (bof && (bof->type == 0x0009 || bof->type == 0x0209 || bof->type == 0x0409)) {
                throw Error("it is an Excel 2.1 to 4.0 workbook, which cannot be read");
            }
            throw Error("the workbook stream does not start with a BOF record");
        }
        if (bof->body.size() < 4) damagedRecord("BOF");
        const uint16_t version = readU16(bof->body.data());
        const uint16_t kind = readU16(bof->body.data() + 2);
        // Excel 2011 and later write worksheet BOFs of BIFF7 files with 0x0600; the
        // globals BOF decides.
        if (version < 0x0500)
            throw Error("it is an Excel 2.1 to 4.0 workbook, which cannot be read");
        // biff8_ picks how every string from here on is read: BIFF8 helpers give UTF-8, and older
        // strings are kept as code-page bytes until decodeBytes.
        biff8_ = version >= 0x0600;
        book_.biffVersion = biff8_ ? 8 : 5;
        if (kind != kBofGlobals) throw Error("the workbook stream has no workbook globals");
        readGlobals(bof->next);
        // Only type 0 entries are read, in BOUNDSHEET order. An entry whose substream turns out
        // not to be a worksheet is dropped.
        for (BoundSheet& sheet : boundSheets_) {
            if (sheet.type != 0) continue;
            Sheet out;
            out.name = biff8_ ? sheet.rawName : decodeBytes(sheet.rawName);
            // Only the low two bits are kept as the visibility.
            out.visibility = sheet.visibility & 0x03;
            if (readWorksheet(sheet.position, out)) book_.sheets.push_back(std::move(out));
        }
        // Names and format codes are decoded only after readGlobals, so every one uses the final
        // code page, wherever CODEPAGE stood among the records.
        for (auto& [number, raw] : rawFormats_) {
            book_.addFormat(number, biff8_ ? raw : decodeBytes(raw));
        }
        // Needs every FORMAT and XF record, so it runs last.
        book_.compileFormats();
        book_.codePage = codePage_;
        return std::move(book_);
    }

  private:
    std::string decodeBytes(std::string_view bytes) const {
        std::string out;
        appendCodePageAsUtf8(out, codePage_, bytes);
        return out;
    }

    // The following CONTINUE records' bodies, and where the next other record starts.
    std::vector<std::span<const uint8_t>> withContinues(const Record& record, size_t& next) {
        std::vector<std::span<const uint8_t>> segments{record.body};
        next = record.next;
        while (std::optional<Record> more = recordAt(stream_, next)) {
            if (more->type != kContinue) break;
            segments.push_back(more->body);
            next = more->next;
        }
        return segments;
    }

    void readGlobals(size_t offset) {
        while (true) {
            const std::optional<Record> record = recordAt(stream_, offset);
            // The globals must end with EOF; running off the stream throws.
            if (!record) throw Error("the workbook stream is truncated");
            const std::span<const uint8_t> body = record->body;
            size_t next = record->next;
            switch (record->type) {
                case kEof:
                    return;
                case kFilePass:
                    throw Error("the workbook is protected by a password");
                case kCodePage:
                    if (body.size() < 2) damagedRecord("CODEPAGE");
                    codePage_ = readU16(body.data());
                    break;
                case kDateMode:
                    if (body.size() < 2) damagedRecord("DATEMODE");
                    book_.date1904 = readU16(body.data()) != 0;
                    break;
                case kBoundSheet:
                    readBoundSheet(body);
                    break;
                case kSst:
                    // next is passed by reference so that the SST's CONTINUE records are consumed
                    // with it.
                    readSst(withContinues(*record, next));
                    break;
                case kFormat:
                    readFormat(body);
                    break;
                case kXf:
                    if (body.size() < 4) damagedRecord("XF");
                    // XF records are added in order, so the nth one read becomes XF index n. Only
                    // the format number at body offset 2 is kept.
                    book_.addXf(readU16(body.data() + 2));
                    break;
                default:
                    break;
            }
            offset = next;
        }
    }

    void readBoundSheet(std::span<const uint8_t> body) {
        if (body.size() < 7) damagedRecord("BOUNDSHEET");
        BoundSheet sheet;
        sheet.position = readU32(body.data());
        sheet.visibility = body[4];
        sheet.type = body[5];
        // BIFF8 names are read by biff8String from offset 6. Older names are a one-byte count at
        // offset 6, then that many bytes.
        if (biff8_) {
            biff8String(body, 6, false, sheet.rawName, "BOUNDSHEET");
        } else {
            const size_t count = body[6];
            // The size is at least 7 here, so the subtraction cannot wrap.
            if (body.size() - 7 < count) damagedRecord("BOUNDSHEET");
            sheet.rawName.assign(reinterpret_cast<const char*>(body.data() + 7), count);
        }
        boundSheets_.push_back(std::move(sheet));
    }

    void readFormat(std::span<const uint8_t> body) {
        if (body.size() < 3) damagedRecord("FORMAT");
        const uint16_t number = readU16(body.data());
        std::string code;
        if (biff8_) {
            biff8String(body, 2, true, code, "FORMAT");
        } else {
            const size_t count = body[2];
            if (body.size() - 3 < count) damagedRecord("FORMAT");
            code.assign(reinterpret_cast<const char*>(body.data() + 3), count);
        }
        rawFormats_.emplace_back(number, std::move(code));
    }

    // The shared strings are appended to the workbook's texts. sstBase_ records where they start,
    // so LABELSST index i becomes text sstBase_ + i.
    void readSst(std::vector<std::span<const uint8_t>> segments) {
        sstBase_ = book_.textCount();
        sstCount_ = readSharedStrings(std::move(segments), book_);
    }

    // Reads the worksheet whose BOF lies at an offset; false when the substream there is
    // not a worksheet (a dialog, chart or macro sheet marked as a worksheet).
    bool readWorksheet(size_t offset, Sheet& sheet) {
        const std::optional<Record> bof = recordAt(stream_, offset);
        if (!bof || bof->type != kBof || bof->body.size() < 4) {
            throw Error(
                formatMessage("the workbook is damaged (sheet \"%s\" is not where the "
                              "workbook says)",
                              {sheet.name}));
        }
        // A substream of another kind is not read at all.
        if (readU16(bof->body.data() + 2) != kBofWorksheet) return false;

        std::vector<Cell> cells;
        // depth counts nested BOF substreams, so their EOF does not end the sheet.
        int depth = 0;
        size_t pendingString = SIZE_MAX;  // the formula cell whose text result follows
        size_t at = bof->next;
        while (true) {
            const std::optional<Record> record = recordAt(stream_, at);
            if (!record) throw Error("the workbook stream is truncated");
            size_t next = record->next;
            const uint16_t type = record->type;
            if (type == kBof) {
                ++depth;  // an embedded chart: its records are not cells of the sheet
            } else if (type == kEof) {
                if (depth == 0) break;
                --depth;
            } else if (depth == 0) {
                // Any other record ends the wait for a formula's text result, so a STRING record
                // met later is ignored.
                if (type != kString && type != kShrFmla && type != kArray && type != kTable &&
                    type != kContinue) {
                    pendingString = SIZE_MAX;
                }
                readCellRecord(*record, next, cells, pendingString);
            }
            at = next;
        }
        // setCells sorts the cells only if they came out of order.
        sheet.setCells(std::move(cells));
        return true;
    }

    // One record of a worksheet's cells; BLANK, MULBLANK and the others hold no value.
    void readCellRecord(const Record& record, size_t& next, std::vector<Cell>& cells,
                        size_t& pendingString) {
        const std::span<const uint8_t> body = record.body;
        switch (record.type) {
            case kDimensions:
                reserveFor(body, cells);
                break;
            case kNumber:
                readNumber(body, cells);
                break;
            case kRk:
                readRk(body, cells);
                break;
            case kMulRk:
                readMulRk(body, cells);
                break;
            case kLabelSst:
                readLabelSst(body, cells);
                break;
            case kLabel:
                readLabel(body, "LABEL", cells);
                break;
            case kRString:
                readLabel(body, "RSTRING", cells);
                break;
            case kBoolErr:
                readBoolErr(body, cells);
                break;
            case kFormula:
                readFormula(body, cells, pendingString);
                break;
            case kString:
                // Replaces the empty text readFormula gave the cell with the text read here.
                if (pendingString != SIZE_MAX) {
                    cells[pendingString].text = readString(record, next);
                    pendingString = SIZE_MAX;
                }
                break;
            default:
                break;
        }
    }

    static void readNumber(std::span<const uint8_t> body, std::vector<Cell>& cells) {
        if (body.size() < 14) damagedRecord("NUMBER");
        // Cell records share a row, column and XF prefix at offsets 0, 2 and 4; the double follows
        // at 6.
        cells.push_back(numberCell(body, readF64(body.data() + 6)));
    }

    static void readRk(std::span<const uint8_t> body, std::vector<Cell>& cells) {
        if (body.size() < 10) damagedRecord("RK");
        cells.push_back(numberCell(body, rkValue(readU32(body.data() + 6))));
    }

    void readLabelSst(std::span<const uint8_t> body, std::vector<Cell>& cells) const {
        if (body.size() < 10) damagedRecord("LABELSST");
        const uint32_t index = readU32(body.data() + 6);
        // An index at or past the SST's count throws rather than naming a text outside the shared
        // strings.
        if (index >= sstCount_) {
            throw Error(
                "the workbook is damaged (a cell names a shared string that does not exist)");
        }
        cells.push_back(textCell(body, sstBase_ + index));
    }

    // LABEL and RSTRING: a text in the record itself.
    void readLabel(std::span<const uint8_t> body, const char* name, std::vector<Cell>& cells) {
        if (body.size() < 6) damagedRecord(name);
        // The text is written straight onto the end of the workbook's text store, and endText
        // closes it and gives its index.
        std::string& texts = book_.textBuffer();
        if (biff8_) {
            biff8String(body, 6, true, texts, name);
        } else {
            biff5String(body, 6, true, codePage_, texts, name);
        }
        cells.push_back(textCell(body, book_.endText()));
    }

    static void readBoolErr(std::span<const uint8_t> body, std::vector<Cell>& cells) {
        if (body.size() < 8) damagedRecord("BOOLERR");
        Cell cell = cellAt(body);
        // Byte 7 chooses error or boolean, and byte 6 holds the value. A boolean keeps 1 or 0 in
        // both code and number.
        cell.kind = body[7] ? CellKind::Error : CellKind::Boolean;
        cell.code = body[6];
        if (cell.kind == CellKind::Boolean) {
            cell.code = cell.code ? 1 : 0;
            cell.number = cell.code;
        }
        cells.push_back(cell);
    }

    // A formula's cached result; a text result follows in a STRING record, whose cell
    // pendingString then names.
    void readFormula(std::span<const uint8_t> body, std::vector<Cell>& cells,
                     size_t& pendingString) {
        if (body.size() < 14) damagedRecord("FORMULA");
        Cell cell = cellAt(body);
        const uint8_t* result = body.data() + 6;
        // The 8 result bytes hold a double unless their top two bytes are 0xFFFF. In that case
        // byte 0 gives the kind and byte 2 gives the value.
        if (readU16(result + 6) != 0xFFFF) {
            cell.number = readF64(result);
        } else if (result[0] == 1) {
            cell.kind = CellKind::Boolean;
            cell.code = result[2] ? 1 : 0;
            cell.number = cell.code;
        } else if (result[0] == 2) {
            cell.kind = CellKind::Error;
            cell.code = result[2];
        } else if (result[0] == 0 || result[0] == 3) {
            // A text result: empty (3) or in the STRING record that follows.
            cell.kind = CellKind::Text;
            // Each text result first gets an empty text, so the cell has a valid index even if no
            // STRING record follows. Kind 0 also marks the cell's place in cells for that STRING.
            cell.text = book_.addText({});
            if (result[0] == 0) pendingString = cells.size();
        } else {
            return;  // an unknown result kind: nothing to show
        }
        cells.push_back(cell);
    }

    uint32_t readString(const Record& record, size_t& next) {
        std::string& texts = book_.textBuffer();
        if (!biff8_) {
            biff5String(record.body, 0, true, codePage_, texts, "STRING");
            return book_.endText();
        }
        // In BIFF8 the text may run on into CONTINUE records. Its layout is a 2-byte count and a
        // flag byte, then a 2-byte field skipped when flag 0x08 is set and a 4-byte field skipped
        // when 0x04 is set. Last come the characters, whose width depends on flag 0x01.
        ContinuedReader in(withContinues(record, next), "a formula's text");
        const uint16_t count = in.u16();
        const uint8_t flags = in.u8();
        if (flags & 0x08) in.u16();
        if (flags & 0x04) in.u32();
        in.chars(count, (flags & 0x01) != 0, texts);
        return book_.endText();
    }

    void reserveFor(std::span<const uint8_t> body, std::vector<Cell>& cells) const {
        // The declared area, but never more than the records left could fill.
        uint64_t rows = 0, cols = 0;
        // BIFF8 row bounds are 32-bit at offsets 0 and 4, and column bounds 16-bit at 8 and 10.
        // Older records use four 16-bit bounds.
        if (biff8_ && body.size() >= 12) {
            rows = readU32(body.data() + 4) -
                   static_cast<uint64_t>(std::min(readU32(body.data()), readU32(body.data() + 4)));
            cols = readU16(body.data() + 10) -
                   static_cast<uint64_t>(
                       std::min(readU16(body.data() + 8), readU16(body.data() + 10)));
        } else if (body.size() >= 8) {
            rows = readU16(body.data() + 2) -
                   static_cast<uint64_t>(std::min(readU16(body.data()), readU16(body.data() + 2)));
            cols =
                readU16(body.data() + 6) -
                static_cast<uint64_t>(std::min(readU16(body.data() + 4), readU16(body.data() + 6)));
        }
        // Row bounds 0 and 100 with column bounds 0 and 5 reserve 500 cells. The cap of one cell
        // per ten stream bytes keeps a damaged area from asking for a huge reservation.
        cells.reserve(static_cast<size_t>(std::min<uint64_t>(rows * cols, stream_.size() / 10)));
    }

    static Cell cellAt(std::span<const uint8_t> body) {
        Cell cell;
        cell.row = readU16(body.data());
        cell.col = readU16(body.data() + 2);
        cell.xf = readU16(body.data() + 4);
        return cell;
    }

    static Cell numberCell(std::span<const uint8_t> body, double value) {
        Cell cell = cellAt(body);
        cell.number = value;
        return cell;
    }

    static Cell textCell(std::span<const uint8_t> body, uint32_t text) {
        Cell cell = cellAt(body);
        cell.kind = CellKind::Text;
        cell.text = text;
        return cell;
    }

    // An RK number: a 30-bit integer or the high 30 bits of a double, optionally / 100.
    static double rkValue(uint32_t rk) {
        // When bit 1 is set, the arithmetic shift gives the signed integer in the top 30 bits.
        // Otherwise those bits, with the low two cleared, are the top of a double whose low 32
        // bits are zero. Bit 0 then divides by 100: rk 0x0000000F gives 3 / 100 = 0.03.
        double value;
        if (rk & 0x02) {
            value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
        } else {
            value = doubleFromBits(static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32);
        }
        return (rk & 0x01) ? value / 100 : value;
    }

    static void readMulRk(std::span<const uint8_t> body, std::vector<Cell>& cells) {
        if (body.size() < 6) damagedRecord("MULRK");
        const uint16_t row = readU16(body.data());
        const uint16_t first = readU16(body.data() + 2);
        // Entries of 6 bytes each (an XF, then an RK) start at offset 4, and the last 2 bytes of
        // the body are left unread. A 24-byte body therefore holds (24 - 6) / 6 = 3 cells, in
        // columns first to first + 2.
        const size_t count = (body.size() - 6) / 6;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = body.data() + 4 + 6 * i;
            Cell cell;
            cell.row = row;
            cell.col = static_cast<uint16_t>(first + i);
            cell.xf = readU16(p);
            cell.number = rkValue(readU32(p + 2));
            cells.push_back(cell);
        }
    }

    std::span<const uint8_t> stream_;
    Workbook book_;
    // true only until run reads the globals BOF and sets it.
    bool biff8_ = true;
    int codePage_ = 1252;
    std::vector<BoundSheet> boundSheets_;
    std::vector<std::pair<uint16_t, std::string>> rawFormats_;
    // Text index of the first shared string; sstCount_ is how many there are.
    uint32_t sstBase_ = 0;
    uint32_t sstCount_ = 0;
};

}  // namespace

Workbook parseWorkbookStream(std::span<const uint8_t> stream) {
    return Parser(stream).run();
}

Workbook readWorkbookBytes(std::span<const uint8_t> bytes) {
    if (!CompoundFile::hasSignature(bytes)) {
        // Zip files begin with "PK", which gets a message pointing at .xlsx.
        if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == 'K') {
            throw Error("it is not an Excel 97 or 95 workbook (it looks like a newer .xlsx file)");
        }
        throw Error("it is not an Excel 97 or 95 workbook (no OLE2 compound file)");
    }
    const CompoundFile file(bytes);
    std::vector<uint8_t> copy;
    // Tries the stream name Workbook first, then Book. copy is declared here, so it stays alive
    // while the stream is parsed.
    std::optional<std::span<const uint8_t>> stream = file.streamBytes("Workbook", copy);
    if (!stream) stream = file.streamBytes("Book", copy);
    if (!stream) {
        // An EncryptedPackage stream without a workbook stream is reported as password protection.
        if (file.readStream("EncryptedPackage")) {
            throw Error("the workbook is protected by a password");
        }
        throw Error("the file holds no workbook stream (Workbook or Book)");
    }
    return parseWorkbookStream(*stream);
}

Workbook readWorkbookFile(const std::filesystem::path& file) {
    // readWorkbookFileWith gets the file's bytes and hands them to readWorkbookBytes.
    return readWorkbookFileWith(
        file, [](std::span<const uint8_t> bytes) { return readWorkbookBytes(bytes); });
}

}  // namespace varnello::xls
