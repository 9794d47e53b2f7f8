/*
 * Checks the .xlsx reader against workbooks that xlsx_cases.py writes into one scratch folder per
 * suite, together with expected.json, which holds what openpyxl reads from each of them.
 * SetUpTestSuite must run the script before any test, and every test then reads from the shared
 * folder_ and expected_, so a failed script stops the whole suite. The tests cover: cell contents
 * compared with openpyxl, text shown through number formats, shared-string interning, refusals
 * under each limit with their messages, bounded scanning by RowRuns, file-level error messages and
 * the zip signature check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "common/Error.h"
#include "import/xlsx/RowRuns.h"
#include "import/xlsx/XlsxReader.h"
#include "import/xlsx/ZipArchive.h"
#include "support/ScratchFolder.h"

namespace varnello {
namespace {

using testing_support::ScratchFolder;

// The workbooks of xlsx_cases.py, written once for all tests, with what openpyxl reads.
class XlsxReaderTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = std::make_unique<ScratchFolder>("varnello-xlsx");
        // The script sits one folder above the test data, and both paths are single-quoted for the
        // shell. -W ignore keeps Python warnings out of the output, and std::system returns 0 only
        // when the script exits cleanly.
        const std::string command = "/usr/bin/python3 -W ignore '" VARNELLO_TEST_DATA_DIR
                                    "/../xlsx_cases.py' '" +
                                    folder_->path().string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(folder_->path() / "expected.json");
        expected_ = nlohmann::json::parse(in);
    }
    static void TearDownTestSuite() { folder_.reset(); }

    // Every workbook the tests name is one that the script wrote into the shared scratch folder.
    static std::filesystem::path file(const std::string& name) { return folder_->path() / name; }
    static xls::Workbook read(const std::string& name) { return xlsx::readXlsxFile(file(name)); }
    static std::vector<uint8_t> bytesOf(const std::string& name) {
        std::ifstream in(file(name), std::ios::binary);
        // Reads the whole file as raw bytes; istreambuf_iterator skips no whitespace, so the zip
        // data stays intact.
        return {std::istreambuf_iterator<char>(in), {}};
    }

    static inline std::unique_ptr<ScratchFolder> folder_;
    static inline nlohmann::json expected_;
};

// Every sheet and cell as openpyxl reads it: names in workbook order, visibility, the date
// system, and each cell's kind and value (dates as their serial numbers).
TEST_F(XlsxReaderTest, ReadsWhatOpenpyxlReads) {
    // The keys of expected.json are workbook file names, and each value holds the date system and
    // the sheets in workbook order.
    for (const auto& [name, workbook] : expected_.items()) {
        SCOPED_TRACE(name);
        const xls::Workbook book = read(name);
        EXPECT_EQ(book.date1904, workbook["date1904"].get<bool>());
        ASSERT_EQ(book.sheets.size(), workbook["sheets"].size());
        for (size_t s = 0; s < book.sheets.size(); ++s) {
            const xls::Sheet& sheet = book.sheets[s];
            const nlohmann::json& want = workbook["sheets"][s];
            SCOPED_TRACE(sheet.name);
            EXPECT_EQ(sheet.name, want["name"].get<std::string>());
            // Only the state "hidden" maps to visibility 1; every other state is expected as 0.
            EXPECT_EQ(sheet.visibility, want["state"] == "hidden" ? 1 : 0);
            // Counts only the cells openpyxl would list, so the total can be compared with the
            // length of the expected cell list.
            size_t withValue = 0;
            for (const xls::Cell& cell : sheet.cells()) {
                // A formula whose cached text is empty shows nothing, as openpyxl's None.
                if (cell.kind != xls::CellKind::Text || !book.text(cell.text).empty()) ++withValue;
            }
            EXPECT_EQ(withValue, want["cells"].size());
            for (const nlohmann::json& c : want["cells"]) {
                // openpyxl numbers rows and columns from 1 and find takes 0-based ones, so an
                // entry [3, 2, ...] looks up row 2, column 1.
                const uint32_t row = c[0].get<uint32_t>() - 1, col = c[1].get<uint32_t>() - 1;
                const std::string kind = c[2];
                SCOPED_TRACE(c.dump());
                const xls::Cell* cell = sheet.find(row, col);
                ASSERT_NE(cell, nullptr);
                // Dates ("d") are stored as Number cells holding their serial; only isDateCell,
                // which judges by the cell's format, tells them apart from plain numbers ("n").
                if (kind == "n" || kind == "d") {
                    ASSERT_EQ(cell->kind, xls::CellKind::Number);
                    EXPECT_NEAR(cell->number, c[3].get<double>(), 1e-9);
                    EXPECT_EQ(book.isDateCell(*cell), kind == "d");
                } else if (kind == "s") {
                    ASSERT_EQ(cell->kind, xls::CellKind::Text);
                    EXPECT_EQ(book.text(cell->text), c[3].get<std::string>());
                } else if (kind == "b") {
                    ASSERT_EQ(cell->kind, xls::CellKind::Boolean);
                    // A boolean keeps its value in the number field as 1 or 0.
                    EXPECT_EQ(cell->number, c[3].get<bool>() ? 1 : 0);
                } else {
                    ASSERT_EQ(cell->kind, xls::CellKind::Error);
                    // Error cells are compared by the text errorText gives for their code.
                    EXPECT_EQ(xls::errorText(cell->code), c[3].get<std::string>());
                }
            }
        }
    }
}

// Cells show through the .xls number-format engine: custom codes, the built-in short date
// following the regional settings, General.
TEST_F(XlsxReaderTest, ShowsCellsAsTheirFormatsSay) {
    struct Case {
        const char* file;
        size_t sheet;
        uint32_t row, col;  // 0-based
        const char* text;
    };
    const Case cases[] = {
        {"mixed.xlsx", 1, 9, 0, "2024-03-01 12:30"},  // custom date and time
        {"mixed.xlsx", 1, 9, 2, "01.03.2024"},        // built-in 14: the regional short date
        {"mixed.xlsx", 1, 9, 3, "3,142"},             // custom 0.000
        {"mixed.xlsx", 0, 0, 1, "1,23457E+14"},       // General
        {"mixed.xlsx", 1, 0, 4, "TRUE"},
        {"dates1904.xlsx", 0, 0, 1, "1905-01-01 18:00"},  // 1904 system
        {"written.xlsx", 0, 1, 1, "12:34:56"},
        {"escapes.xlsx", 0, 0, 0, "a\rb_x0041_"},  // _xHHHH_ escapes decoded
    };
    // A decimal comma, which the expected "3,142" and "1,23457E+14" show, and dd.mm.yyyy as the
    // regional short date, which built-in format 14 follows to give "01.03.2024".
    const xls::DisplaySettings settings(xls::FormatOptions{',', '.', "dd.mm.yyyy"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const xls::Workbook book = read(c.file);
        const xls::Cell* cell = book.sheets.at(c.sheet).find(c.row, c.col);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(book.displayText(*cell, settings), c.text);
    }
}

TEST_F(XlsxReaderTest, StoresASharedStringOnceForAllItsCells) {
    const xls::Workbook book = read("one-string-many-cells.xlsx");
    const auto& cells = book.sheets.at(0).cells();
    // All 5000 cells must carry the same text handle, and textCount of 1 shows the string is
    // stored only once.
    ASSERT_EQ(cells.size(), 5000u);
    for (const xls::Cell& cell : cells)
        ASSERT_EQ(cell.text, cells.front().text);
    EXPECT_EQ(book.textCount(), 1u);
}

TEST_F(XlsxReaderTest, RefusesDamagedAndHostileArchives) {
    struct Case {
        const char* file;
        const char* reason;
        // A case that sets no limits reads under the defaults, whose values the expected messages
        // for declares-2gb, many-sheets, empty-items and far-rows spell out.
        xlsx::XlsxLimits limits = {};
    };
    xlsx::XlsxLimits smallParts;
    // 1 << 20 bytes is reported as "1 MB" in the message.
    smallParts.maxPartBytes = 1 << 20;
    xlsx::XlsxLimits fewCells;
    fewCells.maxCells = 3;
    xlsx::XlsxLimits fewEntries;
    fewEntries.maxEntries = 3;
    xlsx::XlsxLimits littleText;
    littleText.maxTextBytes = 1 << 20;
    xlsx::XlsxLimits fewerCells;
    // one-part-many-sheets has 64 sheets of 1,000 cells, all from one part, so 5,000 is passed at
    // the sixth sheet even though the part itself holds only 1,000 cells.
    fewerCells.maxCells = 5000;
    const Case cases[] = {
        {"not-a-zip.xlsx", "it is not an .xlsx workbook (no zip archive)"},
        {"no-workbook.xlsx",
         "it is not an .xlsx workbook (the zip archive holds no workbook part)"},
        {"missing-sheet.xlsx",
         "the workbook is damaged (sheet \"S\": the part xl/worksheets/sheet1.xml is missing)"},
        {"broken-sheet.xml.xlsx",
         "the workbook is damaged (sheet \"S\", xl/worksheets/sheet1.xml: broken XML at byte"},
        {"broken-workbook.xlsx", "the workbook is damaged (xl/workbook.xml: broken XML at byte"},
        {"bomb.xlsx", "the part xl/styles.xml unpacks to more than 1 MB", smallParts},
        {"long-string.xlsx",
         "a text in xl/sharedStrings.xml is longer than 32767 characters, the most a cell holds"},
        {"outside.xlsx",
         "the workbook is damaged (a relationship points outside the archive: "
         "../../../etc/passwd)"},
        {"beyond.xlsx", "a cell reference \"XFE1\" lies beyond column XFD"},
        {"no-string.xlsx", "a cell names a shared string that does not exist"},
        {"bad-crc.xlsx", "the zip archive is damaged (xl/worksheets/sheet1.xml: CRC error)"},
        {"bad-deflate.xlsx",
         "the zip archive is damaged (xl/worksheets/sheet1.xml: its compressed data is broken)"},
        {"mixed.xlsx", "the workbook holds more than 3 cells", fewCells},
        {"mixed.xlsx", "the zip archive has too many entries (9, at most 3)", fewEntries},
        // Hostile workbooks, refused before they hold or cost much more than the limits.
        {"text-bomb.xlsx", "the workbook holds more than 1 MB of text", littleText},
        {"shared-text-bomb.xlsx", "the workbook holds more than 1 MB of text", littleText},
        {"declares-2gb.xlsx", "the part xl/worksheets/sheet1.xml unpacks to more than 1024 MB"},
        {"many-sheets.xlsx", "the workbook has too many sheets (4097, at most 4096)"},
        {"empty-items.xlsx",
         "the part xl/sharedStrings.xml holds more than 4194304 tags and attributes"},
        {"far-rows.xlsx",
         "the workbook holds more than 33554432 rows (each sheet counted to its last row with a "
         "cell)"},
        // The cells of a part read once count for every sheet that names it.
        {"one-part-many-sheets.xlsx", "the workbook holds more than 5000 cells", fewerCells},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = bytesOf(c.file);
        try {
            xlsx::readXlsxBytes(bytes, c.limits);
            ADD_FAILURE() << "read without error";
        } catch (const Error& error) {
            // The reason is searched as a substring, because the full message adds context such as
            // the byte offset of broken XML.
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }
}

// 64 sheets name one part of 1,000 cells: it is unpacked once, within a total of 1 MB that
// unpacking it for each sheet would pass.
TEST_F(XlsxReaderTest, UnpacksAPartNamedByManySheetsOnce) {
    xlsx::XlsxLimits limits;
    // 64 sheets each unpacking the part would need far more than 1 MB in total, so reading within
    // this limit proves the part is unpacked only once.
    limits.maxTotalBytes = 1 << 20;
    const xls::Workbook book = xlsx::readXlsxBytes(bytesOf("one-part-many-sheets.xlsx"), limits);
    ASSERT_EQ(book.sheets.size(), 64u);
    for (const xls::Sheet& sheet : book.sheets) {
        SCOPED_TRACE(sheet.name);
        ASSERT_EQ(sheet.cells().size(), 1000u);
        // 1,000 cells over 100 rows gives 10 columns, so (99, 9) is the last cell of every sheet.
        EXPECT_EQ(sheet.rowCount(), 100u);
        const xls::Cell* cell = sheet.find(99, 9);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->number, 100.25);
    }
    EXPECT_EQ(book.sheets.back().name, "S64");
}

// A comment, CDATA section, processing instruction, row end tag or tag name left open over 3 MB
// of a sheet that unpacks in small pieces: each piece is searched and parsed a few times at
// most, not the whole open stretch again with every piece. A sheet whose rows are cut between
// comments that hold row end tags is read with as little.
TEST_F(XlsxReaderTest, ScansEveryByteOfASheetAFewTimesAtMost) {
    struct Case {
        const char* file;
        const char* reason;  // empty when the sheet reads
    };
    const Case cases[] = {
        {"unended-comment.xlsx", "its XML ends early"},
        {"unended-cdata.xlsx", "its XML ends early"},
        {"unended-instruction.xlsx", "its XML ends early"},
        {"unended-row-end.xlsx", "broken XML at byte"},
        {"unended-name.xlsx", "its XML ends early"},
        {"markup.xlsx", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = bytesOf(c.file);
        const xlsx::XlsxLimits limits;
        // Builds the sheet reader by hand, skipping readXlsxBytes, so that RowRuns' bytesScanned
        // can be checked directly.
        xlsx::ZipArchive zip(bytes, limits);
        const auto part = zip.open("xl/worksheets/sheet1.xml", limits.maxSheetBytes);
        xls::Workbook book;
        // The cell and row budgets start at the limits' totals and are handed to the context
        // alongside the book, the names and the limits.
        uint64_t cellsLeft = limits.maxCells, rowsLeft = limits.maxRows;
        const xlsx::SheetContext context{book,      0,        0,   limits,
                                         cellsLeft, rowsLeft, "S", "xl/worksheets/sheet1.xml"};
        xlsx::RowRuns runs(*part, context);
        std::string failure;
        try {
            // Pulls runs until next returns null, handing each one back through recycle so it can
            // be reused for the next run.
            while (std::unique_ptr<xlsx::RowRun> run = runs.next())
                runs.recycle(std::move(run));
        } catch (const Error& error) {
            failure = error.what();
        }
        // An empty reason means the sheet must read through without any error.
        if (*c.reason) {
            EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
        } else {
            EXPECT_EQ(failure, "");
        }
        // Searched for the last row end tag once, scanned tag by tag once, parsed twice at most.
        EXPECT_LE(runs.bytesScanned(), 4 * part->declaredSize());
    }
}

TEST_F(XlsxReaderTest, NamesTheFileInItsErrors) {
    const std::filesystem::path broken = file("not-a-zip.xlsx");
    // The inner catch checks the exact message and then rethrows, so EXPECT_THROW still sees an
    // Error leave the block.
    EXPECT_THROW(
        {
            try {
                xlsx::readXlsxFile(broken);
            } catch (const Error& error) {
                EXPECT_STREQ(error.what(), ("Cannot read workbook " + broken.string() +
                                            ": it is not an .xlsx workbook (no zip archive)")
                                               .c_str());
                throw;
            }
        },
        Error);
    // Both a folder and a path that does not exist must yield the same "cannot be opened" message.
    for (const std::filesystem::path& path : {folder_->path(), file("missing.xlsx")}) {
        try {
            xlsx::readXlsxFile(path);
            ADD_FAILURE() << path;
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Cannot read workbook " + path.string() + ": the file cannot be opened");
        }
    }
}

TEST(XlsxSignatureTest, TellsAZipArchiveByItsFirstBytes) {
    const auto looks = [](std::string_view head) {
        return xlsx::looksLikeXlsx({reinterpret_cast<const uint8_t*>(head.data()), head.size()});
    };
    // The zip local-file-header signature followed by more bytes is taken as a workbook.
    EXPECT_TRUE(looks(std::string_view("PK\x03\x04\x14\x00", 6)));
    // Two bytes are too few to hold the full signature.
    EXPECT_FALSE(looks("PK"));
    EXPECT_FALSE(looks(std::string_view("PK\x05\x06", 4)));  // an empty archive
    EXPECT_FALSE(looks("\xD0\xCF\x11\xE0"));
    EXPECT_FALSE(looks("Date,Time\n"));
}

}  // namespace
}  // namespace varnello
