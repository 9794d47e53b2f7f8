// Damaged, truncated, encrypted and foreign files: each fails with a message that says what
// is wrong, and none crashes or hangs.

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "common/Error.h"
#include "common/WholeFile.h"
#include "import/xls/CompoundFile.h"
#include "import/xls/WorkbookReader.h"
#include "support/WorkbookWriter.h"

namespace varnello::xls {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes v little-endian, low byte first, which is how the compound file header and tables store
// numbers.
void set32(Bytes& b, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A workbook of one sheet whose stream fills several sectors.
WorkbookStreamWriter goodWriter() {
    WorkbookStreamWriter writer;
    writer.addXf(0);
    writer.addSheet("Data");
    for (uint16_t row = 0; row < 400; ++row)
        writer.number(row, 0, row * 0.5);
    writer.text(0, 1, "label");
    return writer;
}

Bytes goodFile() {
    return compoundFile(goodWriter().stream());
}

// Offsets in the file that compoundFile writes: the header, then the stream from sector 0.
constexpr size_t kStreamStart = 512;
// Header field 0x4C holds the first allocation-table sector. The 512-byte header comes before
// sector 0, so sector 3 starts at byte 2048.
size_t fatOffset(const Bytes& file) {
    const uint32_t firstFat =
        file[0x4C] | (file[0x4D] << 8) | (file[0x4E] << 16) | (file[0x4F] << 24);
    return (firstFat + 1) * 512;
}
size_t directoryOffset(const Bytes& file) {
    // Header field 0x30 holds the first directory sector, which is placed the same way.
    const uint32_t dir = file[0x30] | (file[0x31] << 8) | (file[0x32] << 16) | (file[0x33] << 24);
    return (dir + 1) * 512;
}

std::string readError(const Bytes& bytes) {
    try {
        readWorkbookBytes(bytes);
    } catch (const Error& error) {
        return error.what();
    }
    // A read that succeeds returns a text holding none of the expected messages, so the case
    // fails.
    return "(read without error)";
}

struct DamageCase {
    const char* name;
    // make builds the damaged bytes anew on each call, and message need only appear somewhere in
    // the error text.
    std::function<Bytes()> make;
    const char* message;
};

// Names the case in test listings.
void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

class Damaged : public testing::TestWithParam<DamageCase> {};

TEST_P(Damaged, FailsWithAClearMessage) {
    // The expected message is matched as a substring; the failure output shows the whole message
    // that was read.
    EXPECT_NE(readError(GetParam().make()).find(GetParam().message), std::string::npos)
        << readError(GetParam().make());
}

Bytes withStreamRecords(const std::function<void(WorkbookStreamWriter&)>& change) {
    // change runs after the good sheet's records are written, and the result is then wrapped in a
    // compound file.
    WorkbookStreamWriter writer = goodWriter();
    change(writer);
    return compoundFile(writer.stream());
}

INSTANTIATE_TEST_SUITE_P(
    Files, Damaged,
    testing::Values(
        DamageCase{"Empty", [] { return Bytes{}; }, "not an Excel 97 or 95 workbook"},
        DamageCase{"PlainText",
                   [] {
                       // Three bytes cannot hold the compound file signature.
                       return Bytes{'a', 'b', 'c'};
                   },
                   "not an Excel 97 or 95 workbook (no OLE2 compound file)"},
        DamageCase{"NewerXlsx", [] { return Bytes{'P', 'K', 3, 4, 0, 0}; }, ".xlsx"},
        DamageCase{"HeaderOnly",
                   [] {
                       Bytes b = goodFile();
                       // Cutting the file to 512 bytes leaves only the header, with no sector
                       // after it.
                       b.resize(512);
                       return b;
                   },
                   "the file is truncated (file size: more than 512 bytes expected, "
                   "512 found)"},
        DamageCase{"BadSectorSize",
                   [] {
                       Bytes b = goodFile();
                       // Byte 0x1E holds the sector shift, the power of two of the sector size: 9
                       // for 512-byte sectors and 12 for 4096-byte ones.
                       b[0x1E] = 30;
                       return b;
                   },
                   "the compound file is damaged (sector shift: 9 or 12 expected, 30 "
                   "found)"},
        DamageCase{"HugeAllocationTable",
                   [] {
                       Bytes b = goodFile();
                       // 0x2C holds the count of allocation-table sectors, and no file of this
                       // size can hold 4294967295 of them.
                       set32(b, 0x2C, 0xFFFFFFFF);
                       return b;
                   },
                   "expected, 4294967295 found)"},
        DamageCase{"DirectoryChainLoops",
                   [] {
                       Bytes b = goodFile();
                       const uint32_t dir = b[0x30] | (b[0x31] << 8);
                       // The directory sector's own table entry now names that same sector as the
                       // next one, so its chain never ends. 17 sectors of 512 bytes make the 8704
                       // bytes named in the stream-size case.
                       set32(b, fatOffset(b) + 4 * dir, dir);
                       return b;
                   },
                   "(directory chain: an end within 17 sectors expected, a loop found)"},
        DamageCase{"StreamChainLeavesTheTable",
                   [] {
                       Bytes b = goodFile();
                       // Entry 2 belongs to the stream's third sector. 0x7FFFFFF0 lies far past
                       // the table, whose one 512-byte sector holds 512 / 4 = 128 entries.
                       set32(b, fatOffset(b) + 4 * 2, 0x7FFFFFF0);
                       return b;
                   },
                   "(stream chain: a sector below 128 expected, 2147483632 found)"},
        DamageCase{"StreamSizeBeyondTheFile",
                   [] {
                       Bytes b = goodFile();
                       // Directory entries are 128 bytes each. Entry 1, the workbook stream here,
                       // starts 128 bytes in, and its size field is at 0x78 within it.
                       set32(b, directoryOffset(b) + 128 + 0x78, 0x7FFFFFFF);
                       return b;
                   },
                   "the file is truncated (stream size: at most 8704 bytes expected, "
                   "2147483647 found)"},
        DamageCase{"StreamChainCutShort",
                   [] {
                       Bytes b = goodFile();
                       // 0xFFFFFFFE marks the end of a chain, so the stream stops after sectors 0,
                       // 1 and 2 although its size needs 15.
                       set32(b, fatOffset(b) + 4 * 2, 0xFFFFFFFE);
                       return b;
                   },
                   "(stream chain: 15 sectors expected, its end after 3 found)"},
        DamageCase{"NoWorkbookStream",
                   [] {
                       Bytes b = goodFile();
                       // Changing the first byte of entry 1's name leaves no stream called
                       // Workbook or Book.
                       b[directoryOffset(b) + 128] = 'X';
                       return b;
                   },
                   "no workbook stream (Workbook or Book)"},
        DamageCase{"Encrypted",
                   [] {
                       return withStreamRecords([](WorkbookStreamWriter& w) {
                           // Record 0x002F among the globals marks the workbook as encrypted.
                           w.globalsRecord(0x002F, {0, 0, 1, 0});
                       });
                   },
                   "protected by a password"},
        DamageCase{"OldBiff4",
                   [] {
                       // The lone record is a BOF in the 0x0409 form, which the reader refuses as
                       // Excel 2.1 to 4.0.
                       return compoundFile(biffRecord(0x0409, Bytes{0, 0, 0x10, 0, 0, 0}));
                   },
                   "Excel 2.1 to 4.0"},
        DamageCase{"RecordRunsPastTheStream",
                   [] {
                       Bytes stream = goodWriter().stream();
                       // With two bytes cut, the last record's declared length reaches past the
                       // end of the stream.
                       stream.resize(stream.size() - 2);
                       Bytes b = compoundFile(stream);
                       return b;
                   },
                   "truncated"},
        DamageCase{"SheetNotWhereTheListSays",
                   [] {
                       // The stream starts at byte 512, and the BOUNDSHEET record begins 20 + 6 +
                       // 24 bytes into it. Its 4-byte header leads to the sheet's stream offset,
                       // which is set to 3, where no BOF is.
                       Bytes b = goodFile();
                       // The BOUNDSHEET record follows the BOF (20), CODEPAGE (6) and
                       // XF (24).
                       set32(b, kStreamStart + 20 + 6 + 24 + 4, 3);
                       return b;
                   },
                   "sheet \"Data\" is not where the workbook says"},
        DamageCase{"ShortNumberRecord",
                   [] {
                       return withStreamRecords([](WorkbookStreamWriter& w) {
                           // Record 0x0203 carries only 4 bytes, row 1 and column 1. A full NUMBER
                           // record also holds a format index and an 8-byte value.
                           w.sheetRecord(0x0203, {1, 0, 1, 0});
                       });
                   },
                   "a NUMBER record is too short"},
        DamageCase{"SharedStringThatDoesNotExist",
                   [] {
                       return withStreamRecords([](WorkbookStreamWriter& w) {
                           // Record 0x00FD gives row 1, column 1, format 0 and the 32-bit
                           // shared-string index 9.
                           w.sheetRecord(0x00FD, {1, 0, 1, 0, 0, 0, 9, 0, 0, 0});
                       });
                   },
                   "shared string that does not exist"},
        DamageCase{"LabelLongerThanItsRecord",
                   [] {
                       return withStreamRecords([](WorkbookStreamWriter& w) {
                           // Record 0x0204 at row 1, column 1 declares 200 characters but carries
                           // only one.
                           w.sheetRecord(0x0204, {1, 0, 1, 0, 0, 0, 200, 0, 0, 'a'});
                       });
                   },
                   "a LABEL record is too short"}),
    [](const testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

TEST(DamagedWorkbook, FileErrorsNameTheFile) {
    const std::filesystem::path missing =
        std::filesystem::path(VARNELLO_TEST_DATA_DIR) / "none.xls";
    try {
        readWorkbookFile(missing);
        FAIL();
    } catch (const Error& error) {
        // Both the missing file and the file that is not a workbook name the path before the
        // reason.
        EXPECT_EQ(std::string(error.what()),
                  "Cannot read workbook " + missing.string() + ": the file cannot be opened");
    }
    const std::filesystem::path notWorkbook =
        std::filesystem::path(VARNELLO_TEST_DATA_DIR) / "gains.gnumeric";
    try {
        readWorkbookFile(notWorkbook);
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot read workbook " + notWorkbook.string() +
                      ": it is not an Excel 97 or 95 workbook (no OLE2 compound file)");
    }
}

Bytes fileBytes(const std::filesystem::path& path) {
    FileRead status;
    const FileBytes file = readWholeFile(path, status);
    EXPECT_EQ(status, FileRead::Done) << path;
    // The bytes are copied out, so they outlive the FileBytes.
    return Bytes(file.bytes().begin(), file.bytes().end());
}

// Every prefix of a good workbook, each at the very end of its own allocation so that the
// sanitizers see any read past it: an error or a workbook, never a crash.
void readEveryPrefix(const Bytes& whole,
                     const std::function<void(std::span<const uint8_t>)>& read) {
    // Lengths run from 0 up to one short of the whole file.
    for (size_t length = 0; length < whole.size(); ++length) {
        const std::unique_ptr<uint8_t[]> copy(new uint8_t[length]);
        if (length > 0) std::memcpy(copy.get(), whole.data(), length);
        // Errors are expected and swallowed here; any other exception escapes and fails the test.
        try {
            read({copy.get(), length});
        } catch (const Error&) {
        }
    }
}

TEST(DamagedWorkbook, EveryTruncationOfAFileFailsCleanly) {
    for (const char* name : {"gains-biff8.xls", "gains-biff7.xls"}) {
        const Bytes whole = fileBytes(std::filesystem::path(VARNELLO_TEST_DATA_DIR) / name);
        // Files over 4096 bytes make the prefixes cut through several sectors, not only the
        // header.
        ASSERT_GT(whole.size(), 4096u);
        // More than half the prefixes must fail, e.g. over 5,000 of them for a 10,000-byte file.
        int failures = 0;
        readEveryPrefix(whole, [&](std::span<const uint8_t> bytes) {
            try {
                readWorkbookBytes(bytes);
            } catch (const Error&) {
                ++failures;
                // The error is rethrown after counting, so readEveryPrefix still catches it.
                throw;
            }
        });
        // Prefixes that still hold every sector of the workbook stream may read whole.
        EXPECT_GT(failures, static_cast<int>(whole.size()) / 2) << name;
    }
}

TEST(DamagedWorkbook, EveryTruncationOfAWorkbookStreamFailsCleanly) {
    for (const char* name : {"gains-biff8.xls", "gains-biff7.xls"}) {
        const Bytes file = fileBytes(std::filesystem::path(VARNELLO_TEST_DATA_DIR) / name);
        const CompoundFile compound(file);
        // BIFF8 files name the stream Workbook and BIFF5 files name it Book.
        std::optional<Bytes> stream = compound.readStream("Workbook");
        if (!stream) stream = compound.readStream("Book");
        ASSERT_TRUE(stream) << name;
        readEveryPrefix(*stream, [](std::span<const uint8_t> bytes) {
            // Below the compound file every proper prefix of the stream must fail, so none reads
            // as a workbook.
            EXPECT_THROW(parseWorkbookStream(bytes), Error) << bytes.size();
        });
    }
}

TEST(DamagedWorkbook, AStreamTooLargeForTheHeaderTableUsesTheExtension) {
    // Over 109 allocation sectors (about 7 MB): the extension (DIFAT) lists the rest.
    WorkbookStreamWriter writer;
    writer.addXf(0);
    writer.addSheet("Big");
    // 65536 rows are written, and the cast to uint16_t holds because row stops at 65535.
    for (uint32_t row = 0; row < 65536; ++row) {
        for (uint16_t col = 0; col < 8; ++col)
            writer.number(static_cast<uint16_t>(row), col, row + col / 10.0);
    }
    const Bytes file = compoundFile(writer.stream());
    // The header has 109 slots, and each names a table sector that lists 128 sectors of 512 bytes.
    // Beyond 109 * 128 * 512 = 7,143,424 bytes the extension must be read.
    ASSERT_GT(file.size(), 109u * 128 * 512);
    const Workbook book = readWorkbookBytes(file);
    ASSERT_EQ(book.sheets.size(), 1u);
    EXPECT_EQ(book.sheets[0].rowCount(), 65536u);
    // The last row and column hold 65535 + 7 / 10.0.
    EXPECT_EQ(book.sheets[0].find(65535, 7)->number, 65535.7);
}

// A stream laid out in one run of sectors is read in place; one whose sectors are out of order
// is copied; both give the same bytes.
TEST(CompoundFileStreams, AreReadInPlaceWhereTheirSectorsFollowOneAnother) {
    const Bytes inOrder = goodFile();
    Bytes shuffled = inOrder;
    // Sectors 1 and 2 of the stream change places, and the chain 0, 1, 2, 3 becomes 0, 2, 1, 3.
    std::swap_ranges(shuffled.begin() + kStreamStart + 512, shuffled.begin() + kStreamStart + 1024,
                     shuffled.begin() + kStreamStart + 1024);
    // Table entry n sits at fat + 4 * n. Entry 0 now points to 2, entry 2 to 1, and entry 1 to 3.
    const size_t fat = fatOffset(shuffled);
    set32(shuffled, fat + 0, 2);
    set32(shuffled, fat + 8, 1);
    set32(shuffled, fat + 4, 3);

    const std::optional<Bytes> expected = CompoundFile(inOrder).readStream("Workbook");
    ASSERT_TRUE(expected);
    Bytes storage;
    const auto inPlace = CompoundFile(inOrder).streamBytes("Workbook", storage);
    ASSERT_TRUE(inPlace);
    // The unbroken chain is served as a view of the file itself, so storage stays unused.
    EXPECT_TRUE(storage.empty());
    EXPECT_EQ(inPlace->data(), inOrder.data() + kStreamStart);
    EXPECT_TRUE(std::ranges::equal(*inPlace, *expected));

    const auto copied = CompoundFile(shuffled).streamBytes("Workbook", storage);
    ASSERT_TRUE(copied);
    // The reordered chain is gathered into storage, and the returned span views that copy.
    EXPECT_EQ(copied->data(), storage.data());
    EXPECT_TRUE(std::ranges::equal(*copied, *expected));
    EXPECT_EQ(CompoundFile(shuffled).readStream("Workbook"), expected);
}

}  // namespace
}  // namespace varnello::xls
