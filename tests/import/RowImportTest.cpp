// The row import: gain records from rows and column definitions, the checks made before
// anything changes, a failed import that leaves the gain table as it was, the 1904 date
// system, and imports of workbooks that other programs wrote.

#include "import/RowImport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "datastore/BuiltinContents.h"
#include "datastore/DataSource.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/TableTestSupport.h"
#include "datastore/packet/TableFiles.h"
#include "import/DateRoutines.h"
#include "support/MemorySpreadsheetControl.h"
#include "support/ScratchFolder.h"
#include "support/WorkbookWriter.h"

namespace varnello {
namespace {

namespace fs = std::filesystem;
using testing_support::errorOf;

// Checks how gain rows in a spreadsheet become records of the gain table. Tests build a `Tables`
// set (column definitions, an empty instrument table and a gain table already carrying one posted
// change), load a workbook into a spreadsheet control, call `importGainRows`, then read the gain
// table back through `recordsOf` or compare whole states through `stateOf`. Most tests use the
// in-memory control filled by `gainsWorkbook`. The written-workbook tests read real files with
// `WorkbookControl` and check them against `.expected.json` values from another reader. The corpus
// test is skipped when `kCorpus` is not a directory.
const fs::path kCorpus = fs::path(VARNELLO_CORPUS_DIR) / "xls";
const fs::path kFixtures = VARNELLO_TEST_DATA_DIR;
const fs::path kBook = "/import/gains.xls";

struct Definition {
    int32_t column;
    int32_t amplifier;
};
// Columns C, D and E read as amplifiers 1, 2 and 3; most tests use these three definitions.
const std::vector<Definition> kCDE = {{3, 1}, {4, 2}, {5, 3}};

// The three tables as the data module holds them: the given column definitions, no
// instruments, and the built-in gain sample with one modification posted, so that an import
// has records, versions and a change log to replace.
struct Tables {
    // Field 0 of each definition is set to "Triton", but the records an import writes carry the
    // request's instrument instead ("TRI" in the expectations), so that name never shows up in the
    // gain table.
    explicit Tables(const std::vector<Definition>& definitions) {
        defs.assign(RecordStore(logDetailsFields()));
        for (const Definition& d : definitions) {
            defs.append();
            defs.setString(0, "Triton");
            defs.setInteger(2, d.column);
            defs.setInteger(3, d.amplifier);
            defs.post();
        }
        defs.first();
        instruments.assign(RecordStore(massSpecsFields()));
        gain.assign(builtinGainData());
        // Editing record 3 and posting it gives the table a changed version and a change-log
        // entry, which the import must replace; `changesSinceOpen` starts at 1 because of this
        // post.
        gain.moveTo(3);
        gain.edit();
        gain.setFloat(3, 1.5);
        gain.post();
        // Attaching the recording writer lets tests check, through `writer.writes`, that an import
        // writes no file.
        gain.setFile("/nowhere/GainData.xml", &writer);
    }
    void import(const RowImportRequest& request, SpreadsheetControl& source) {
        importGainRows(request, source, defs, instruments, gain);
    }
    Table defs{"cdsLogDetails", logDetailsFields()};
    Table instruments{"cdsMassSpecs", massSpecsFields()};
    Table gain{"cdsGainData", gainDataFields()};
    testing_support::RecordingWriter writer;
};

// Every test request reads instrument "TRI" from the given sheet of `kBook`; `from` and `to` are
// inclusive row numbers.
RowImportRequest request(int32_t from, int32_t to, int32_t sheet = 1) {
    return {kBook, sheet, from, to, std::string("TRI")};
}

// A gain record as the table holds it.
struct GainRecord {
    std::string machine;
    int64_t milliseconds;
    int32_t amplifier;
    double value;
    int32_t row;
    friend bool operator==(const GainRecord&, const GainRecord&) = default;
    friend std::ostream& operator<<(std::ostream& out, const GainRecord& r) {
        return out << '{' << r.machine << ", " << r.milliseconds << " ms, " << r.amplifier << ", "
                   << r.value << ", " << r.row << '}';
    }
};

// Walks `order()`, the table's visible order of version indexes, so records come back as the table
// shows them rather than in storage order. Fields 0 to 4 are instrument, date-time in
// milliseconds, amplifier, gain and source row.
std::vector<GainRecord> recordsOf(const Table& gain) {
    std::vector<GainRecord> out;
    const RecordLayout& layout = gain.store().layout();
    for (uint32_t v : gain.order()) {
        const std::byte* r = gain.store().record(v);
        out.push_back({std::string(layout.getString(r, 0)), layout.getMilliseconds(r, 1),
                       layout.getInteger(r, 2), layout.getFloat(r, 3), layout.getInteger(r, 4)});
    }
    return out;
}

// `timeOfDay` is a fraction of a day added to the encoded date, so `ms(2008, 1, 1, 0.5)` is noon
// on 1 January 2008.
int64_t ms(int year, int month, int day, double timeOfDay = 0) {
    return toMilliseconds(encodeDate(year, month, day) + timeOfDay);
}

// Everything of a table that an import may change or a file may show.
struct Snapshot {
    // Each version is kept as a string of its raw bytes, so the defaulted `==` compares records
    // byte for byte.
    std::vector<std::string> versions;  // record bytes
    std::vector<uint8_t> rowStates;
    std::vector<LogEntry> log;
    std::vector<uint32_t> order;
    size_t position;
    bool bof, eof, modified;
    TableState state;
    int changesSinceOpen;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot stateOf(const Table& table) {
    Snapshot s{{},
               {},
               table.store().changeLog(),
               table.order(),
               table.position(),
               table.bof(),
               table.eof(),
               table.modified(),
               table.state(),
               table.changesSinceOpen()};
    const RecordStore& store = table.store();
    // Walks every stored version, not only the visible order, so versions an import should have
    // discarded also show up as a difference.
    for (uint32_t v = 0; v < store.versionCount(); ++v) {
        const auto* bytes = reinterpret_cast<const char*>(store.record(v));
        s.versions.emplace_back(bytes, store.layout().size());
        s.rowStates.push_back(store.rowState(v));
    }
    return s;
}

// Gains of rows 2 to 4 in columns C to E: row r, column c holds r + c / 10.
MemoryWorkbook gainsWorkbook() {
    MemoryWorkbook book;
    book.text(1, 1, "Date").text(1, 2, "Time").text(1, 3, "Amp 1");
    // The serials 39448, 39448.5 and 39449.5 give 1, 1 and 3 January 2008 once they are rounded
    // half to even. The time column holds 0.25, 0.5 and 0.75 for rows 2 to 4.
    const double dates[] = {39448, 39448.5, 39449.5};
    for (int32_t row = 2; row <= 4; ++row) {
        book.number(row, 1, dates[row - 2], "dd.mm.yyyy").number(row, 2, 0.25 * (row - 1));
        for (int32_t col = 3; col <= 5; ++col)
            book.number(row, col, row + col / 10.0);
    }
    return book;
}

class RowImport : public testing::Test {
  protected:
    // Each test starts with `kBook` registered in the in-memory control, but it is not loaded; the
    // import or the test loads it.
    void SetUp() override { control.addWorkbook(kBook, gainsWorkbook()); }
    MemorySpreadsheetControl control;
};

TEST_F(RowImport, OneRecordPerRowAndDefinitionInRowThenTableOrder) {
    Tables t(kCDE);
    t.import(request(2, 4), control);
    const int64_t day1 = ms(2008, 1, 1), day3 = ms(2008, 1, 3);
    // A quarter day, 6 hours, is 21,600,000 ms. Row 2 has time 0.25, so its stamp is `day1 +
    // kQuarter`. Row 4 has serial 39449.5, which rounds to 39450 (3 January), and time 0.75, so
    // its stamp is `day3 + 3 * kQuarter`.
    constexpr int64_t kQuarter = 21'600'000;
    EXPECT_EQ(recordsOf(t.gain), (std::vector<GainRecord>{
                                     {"TRI", day1 + kQuarter, 1, 2.3, 2},
                                     {"TRI", day1 + kQuarter, 2, 2.4, 2},
                                     {"TRI", day1 + kQuarter, 3, 2.5, 2},
                                     {"TRI", day1 + 2 * kQuarter, 1, 3.3, 3},  // 39448.5: even
                                     {"TRI", day1 + 2 * kQuarter, 2, 3.4, 3},
                                     {"TRI", day1 + 2 * kQuarter, 3, 3.5, 3},
                                     {"TRI", day3 + 3 * kQuarter, 1, 4.3, 4},  // 39449.5: even
                                     {"TRI", day3 + 3 * kQuarter, 2, 4.4, 4},
                                     {"TRI", day3 + 3 * kQuarter, 3, 4.5, 4},
                                 }));
    // The writer was attached in `Tables`, so any save the import triggered would show up here.
    EXPECT_TRUE(t.writer.writes.empty());  // the import writes no file
}

TEST_F(RowImport, DefinitionsOnOneColumnRowsPastTheDataAndNoDefinitions) {
    struct Case {
        const char* name;
        std::vector<Definition> definitions;
        int32_t from, to;
        std::vector<GainRecord> expected;
    };
    const int64_t lastDay1899 = ms(1899, 12, 31);
    // Each case builds fresh tables, so the expected records are the whole table after the import.
    const Case cases[] = {
        {"two definitions on one column",
         {{4, 7}, {4, 2}},
         3,
         3,
         {{"TRI", ms(2008, 1, 1, 0.5), 7, 3.4, 3}, {"TRI", ms(2008, 1, 1, 0.5), 2, 3.4, 3}}},
        // Empty cells read 0: serial 0 is 31 December 1899.
        {"rows past the data",
         {{3, 1}},
         4,
         6,
         {{"TRI", ms(2008, 1, 3, 0.75), 1, 4.3, 4},
          {"TRI", lastDay1899, 1, 0, 5},
          {"TRI", lastDay1899, 1, 0, 6}}},
        {"no definitions: the table is emptied", {}, 2, 4, {}},
        {"to row below from row: the table is emptied", kCDE, 4, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tables t(c.definitions);
        t.import(request(c.from, c.to), control);
        EXPECT_EQ(recordsOf(t.gain), c.expected);
        // The version count must equal the record count: the import leaves behind neither the
        // older versions nor the posted modification.
        EXPECT_EQ(t.gain.store().versionCount(), c.expected.size());
    }
}

// What the import replaces must be what emptying the table and appending and posting each
// record leaves: records, versions, row states, change log, current record, counter and file.
TEST_F(RowImport, EndsAsEmptyingThenAppendingAndPostingEachRecord) {
    // The scratch folder gives both tables a real file, so `writeToFile` output can be compared at
    // the end.
    testing_support::ScratchFolder scratch("varnello-rowimport");
    TableFiles files(',');
    // Runs once with the three definitions and once with none. With none, both tables must end
    // empty, yet still match in versions, log and file.
    for (const auto& definitions : {kCDE, std::vector<Definition>{}}) {
        SCOPED_TRACE(definitions.size());
        Tables byHand(definitions), byImport(definitions);
        // An edit in progress, which emptying the table posts first.
        for (Tables* t : {&byHand, &byImport}) {
            t->gain.setFile(scratch / "unused.xml", &files);
            t->gain.moveTo(5);
            t->gain.edit();
            t->gain.setInteger(4, 99);
        }

        int16_t fileType = 11;
        control.readWorkbook(kBook, fileType);
        // The by-hand path sets the reference the import must match: empty the table, turn off
        // controls, append and post one record per row and definition, then turn controls back on.
        byHand.gain.emptyTable();
        byHand.gain.disableControls();
        for (int32_t row = 2; row <= 4; ++row) {
            control.setRow(row);
            control.setCol(1);
            const DateTimeValue date =
                serialDayToDate(static_cast<int32_t>(std::nearbyint(control.number())));
            control.setCol(2);
            const DateTimeValue dateTime = date + control.number();
            for (const Definition& d : definitions) {
                control.setCol(d.column);
                byHand.gain.append();
                byHand.gain.setString(0, "TRI");
                byHand.gain.setDateTime(1, dateTime);
                byHand.gain.setInteger(2, d.amplifier);
                byHand.gain.setFloat(3, control.number());
                byHand.gain.setInteger(4, row);
                byHand.gain.post();
            }
        }
        byHand.gain.enableControls();

        // Only the imported table is observed; the by-hand table is compared through its state and
        // its file.
        DataSource source(byImport.gain);
        struct Events : TableObserver {
            void tableChanged(const Table&, TableEvent event) override { heard.push_back(event); }
            std::vector<TableEvent> heard;
        } view;
        source.attach(&view);
        byImport.import(request(2, 4), control);
        source.detach(&view);

        // This compares every stored version, row state, log entry, order, position, flag, state
        // and counter.
        EXPECT_EQ(stateOf(byImport.gain), stateOf(byHand.gain));
        // The edit in progress is posted, then the views refresh once.
        EXPECT_EQ(view.heard,
                  (std::vector<TableEvent>{TableEvent::RecordPosted, TableEvent::DataChanged}));
        byHand.gain.writeToFile(scratch / "by-hand.xml");
        byImport.gain.writeToFile(scratch / "by-import.xml");
        std::ifstream a(scratch / "by-hand.xml"), b(scratch / "by-import.xml");
        std::stringstream bytesA, bytesB;
        bytesA << a.rdbuf();
        bytesB << b.rdbuf();
        EXPECT_EQ(bytesB.str(), bytesA.str());
        // A lower bound on the size keeps two empty or failed writes from passing as equal files.
        EXPECT_GT(bytesA.str().size(), 100u);
    }
}

// A failed import leaves the gain table exactly as it was, whatever stopped it.
TEST_F(RowImport, AFailedImportLeavesTheGainTableAsItWas) {
    // Each faulty row follows a good one, whose records are built and then dropped.
    control.addWorkbook("/import/bad.xls",
                        MemoryWorkbook()
                            .number(2, 1, 39448)
                            .number(3, 1, 2958466)  // the day after 31 December 9999
                            .number(4, 1, 39448)
                            .number(5, 1, 2958465)
                            .number(5, 2, 1.0)  // 31 December 9999 plus a day
                            .number(6, 1, 39448)
                            .number(7, 1, 1e300)
                            .number(8, 1, 39448)
                            .number(9, 1, 39448)
                            .number(9, 3, std::numeric_limits<double>::quiet_NaN()));
    struct Case {
        const char* name;
        RowImportRequest request;
        std::vector<Definition> definitions;
        std::string message;
        bool shown;  // whether the workbook loaded and its sheet became current
    };
    const char* const kDateError = "Invalid argument to date encode";
    // Each bad request spans a good row and the faulty row after it, so a failure comes after the
    // good row's records are built.
    auto bad = [](int32_t row) {
        return RowImportRequest{"/import/bad.xls", 1, row - 1, row, "TRI"};
    };
    // The `shown` flag tells when each check runs relative to loading. A missing instrument fails
    // before anything loads. 2 to 65538 is 65537 rows, which is over the .xls limit of 65536, and
    // it fails only after the workbook is shown. INT32_MIN to INT32_MAX is 4294967296 rows, which
    // is over the 1048576 limit of any sheet, and it fails before loading.
    const Case cases[] = {
        {"no instrument",
         {kBook, 1, 2, 4, std::nullopt},
         kCDE,
         "Could not convert variant of type (Null) into type (String)",
         false},
        {"65,537 rows of a .xls", request(2, 65538), kCDE,
         "Too many rows to import: 65537 (at most 65536)", true},
        {"every 32-bit row", request(INT32_MIN, INT32_MAX), kCDE,
         "Too many rows to import: 4294967296 (at most 1048576)", false},
        {"a date past 9999", bad(3), kCDE, kDateError, true},
        {"a date past 9999 without definitions", bad(3), {}, kDateError, true},
        {"a time that runs past 9999", bad(5), kCDE, kDateError, true},
        {"a serial beyond 32 bits", bad(7), {}, kDateError, true},
        {"a gain that is not a number", bad(9), kCDE, "Field 'GainValue' cannot hold nan", true},
        {"a missing workbook",
         {"/import/missing.xls", 1, 2, 4, "TRI"},
         kCDE,
         "Cannot read workbook /import/missing.xls: the file cannot be opened",
         false},
        {"a sheet the workbook lacks", request(2, 4, 2), kCDE,
         "Sheet index 2 is out of range (the workbook has 1 sheets)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tables t(c.definitions);
        // Moving off the first record first means the snapshot also checks that the current
        // position is restored.
        t.gain.moveTo(7);
        const Snapshot before = stateOf(t.gain);
        bool shown = false;
        EXPECT_EQ(errorOf([&] {
                      // The extra callback sets `shown` when the import calls it, so each case
                      // records whether the import got that far.
                      importGainRows(c.request, control, t.defs, t.instruments, t.gain,
                                     [&] { shown = true; });
                  }),
                  c.message);
        // `stateOf` covers records, versions, row states, log, order and cursor, so this proves
        // nothing changed.
        EXPECT_EQ(stateOf(t.gain), before);
        EXPECT_TRUE(t.writer.writes.empty());
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(RowImport, ARangeOfAWholeSheetImportsRowsPastTheData) {
    Tables t({{3, 1}});
    // Rows 2 to 65537 are 65536 rows, exactly the .xls limit, so the range is accepted even though
    // data ends at row 4.
    t.import(request(2, 65537), control);
    const std::vector<GainRecord> records = recordsOf(t.gain);
    ASSERT_EQ(records.size(), 65536u);
    // `records[2]` is row 4, the last row of data: serial 39449.5 rounds to 3 January and its time
    // is 0.75.
    EXPECT_EQ(records[2], (GainRecord{"TRI", ms(2008, 1, 3, 0.75), 1, 4.3, 4}));
    // The last row, 65537, is empty, so its serial and gain read 0 and its date is 31 December
    // 1899.
    EXPECT_EQ(records.back(), (GainRecord{"TRI", ms(1899, 12, 31), 1, 0, 65537}));
    // The earlier modification counts once, then each of the 65536 inserted records counts once.
    EXPECT_EQ(t.gain.changesSinceOpen(), 1 + 65536);  // the modification, then the inserts
}

// An .xlsx or CSV sheet has 1,048,576 rows: a range past a .xls sheet's 65,536 is read.
TEST_F(RowImport, AnXlsxRangeReadsPastTheRowsOfAXlsSheet) {
    // Only row 70000 holds data: date serial 39448 in column 1 and gain 2 in column 3. Rows 69999
    // and 70001 are empty.
    control.addWorkbook("/import/long.xlsx",
                        MemoryWorkbook().largeSheets().number(70000, 1, 39448).number(70000, 3, 2));
    Tables t({{3, 1}});
    // Rows 69999 to 70001 lie past the 65536 rows of a .xls sheet, so this succeeds only because
    // the .xlsx has larger sheets.
    t.import({"/import/long.xlsx", 1, 69999, 70001, std::string("TRI")}, control);
    const std::vector<GainRecord> records = recordsOf(t.gain);
    ASSERT_EQ(records.size(), 3u);
    // The middle record is row 70000: 1 January 2008 at midnight (its time cell is empty),
    // amplifier 1, gain 2.
    EXPECT_EQ(records[1], (GainRecord{"TRI", ms(2008, 1, 1), 1, 2, 70000}));
}

TEST_F(RowImport, ReadsTheChosenSheetLoadedAsTheFirstKind) {
    control.addWorkbook("/import/two.xls", MemoryWorkbook()
                                               .sheet("First")
                                               .number(2, 1, 39448)
                                               .number(2, 3, 1.25)
                                               .sheet("Chosen")
                                               .number(2, 1, 39449)
                                               .number(2, 3, 2.5));
    Tables t({{3, 4}});
    std::vector<std::string> seen;
    // The callback records the control's state at the moment the import calls it: the chosen
    // sheet, the view scale and the cell cursor.
    importGainRows(
        {"/import/two.xls", 2, 2, 2, "NEP"}, control, t.defs, t.instruments, t.gain, [&] {
            seen.push_back(std::to_string(control.sheet()) + " " +
                           std::to_string(control.viewScale()) + " " +
                           std::to_string(control.row()) + "," + std::to_string(control.col()));
        });
    // A single entry shows the callback ran once. At that point sheet 2 was current, the view
    // scale was 70 and the cursor was on row 1, column 1.
    EXPECT_EQ(seen, std::vector<std::string>{"2 70 1,1"});
    ASSERT_EQ(control.readCalls().size(), 1u);
    // The import loads the workbook with file type 11, and with a single read.
    EXPECT_EQ(control.readCalls()[0].fileType, 11);
    // The record comes from sheet 2: serial 39449 is 2 January 2008, and column 3 holds 2.5 under
    // amplifier 4 with instrument "NEP".
    EXPECT_EQ(recordsOf(t.gain), (std::vector<GainRecord>{{"NEP", ms(2008, 1, 2), 4, 2.5, 2}}));
}

TEST_F(RowImport, AWorkbookOfThe1904DateSystemIsDatedAsItShows) {
    // Serial 37986 of the 1904 system is 1 January 2008, serial 39448 of the 1900 system.
    control.addWorkbook("/import/1904.xls",
                        MemoryWorkbook().dateSystem1904().number(2, 1, 37986).number(2, 2, 0.5));
    // Column 2 is both the time of day and, through this definition, the gain, so the record's
    // gain is the time 0.5.
    Tables t({{2, 1}});
    importGainRows({"/import/1904.xls", 1, 2, 2, "TRI"}, control, t.defs, t.instruments, t.gain);
    EXPECT_EQ(recordsOf(t.gain),
              (std::vector<GainRecord>{{"TRI", ms(2008, 1, 1, 0.5), 1, 0.5, 2}}));

    // The same through the workbook reader, from a file whose DATEMODE record says 1904.
    testing_support::ScratchFolder scratch("varnello-rowimport");
    xls::WorkbookStreamWriter writer;
    // The `{1, 0}` payload is what marks this file's date system as 1904, as the check on
    // `uses1904DateSystem` below confirms.
    writer.globalsRecord(0x0022, {1, 0});
    writer.addSheet("Gains");
    // The writer counts rows and columns from 0, so this is row 2, column 1 for the control:
    // serial 37987 of the 1904 system, 2 January 2008.
    writer.number(1, 0, 37987);
    // Column 3, read through definition {3, 1}, holds the gain 0.97. No time cell is written, so
    // the time of day is 0.
    writer.number(1, 2, 0.97);
    const std::vector<uint8_t> file = xls::compoundFile(writer.stream());
    std::ofstream(scratch / "1904.xls", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    // A default-constructed `WorkbookControl` reads the file from disk, unlike the in-memory
    // control used above.
    WorkbookControl reader;
    Tables fromFile({{3, 1}});
    importGainRows({scratch / "1904.xls", 1, 2, 2, "TRI"}, reader, fromFile.defs,
                   fromFile.instruments, fromFile.gain);
    EXPECT_TRUE(reader.uses1904DateSystem());
    EXPECT_EQ(recordsOf(fromFile.gain),
              (std::vector<GainRecord>{{"TRI", ms(2008, 1, 2), 1, 0.97, 2}}));
}

TEST(FindLastRow, EndsAtTheFirstEmptyColumn1CellFromRow2) {
    struct Case {
        const char* name;
        std::vector<int32_t> filledRows;  // of column 1
        int32_t lastRow;
    };
    std::vector<int32_t> rows2To66;
    for (int32_t r = 2; r <= 66; ++r)
        rows2To66.push_back(r);
    // Row 1 is filled but does not count, because the search starts at row 2. The gap at row 10
    // ends it at 9.
    std::vector<int32_t> gapAt10 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12};
    const Case cases[] = {
        {"rows 2 to 66", rows2To66, 66},
        {"a gap at row 10", gapAt10, 9},
        {"row 2 empty", {1, 3, 4}, 0},
        {"an empty sheet", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryWorkbook book;
        // Row 1, column 2 always holds a value, so even "an empty sheet" has a cell, just not in
        // column 1.
        book.sheet("Sheet1").number(1, 2, 5);
        for (int32_t row : c.filledRows)
            book.text(row, 1, "x");
        MemorySpreadsheetControl control;
        control.addWorkbook("/b.xls", book);
        int16_t fileType = 11;
        control.readWorkbook("/b.xls", fileType);
        // 0 means column 1 is already empty at row 2.
        EXPECT_EQ(findLastRow(control), c.lastRow);
    }
}

// The number a cell holds according to an independent reader's expected values: numbers and
// dates as they are, TRUE and FALSE as 1 and 0, anything else 0.
double expectedNumber(const nlohmann::json& sheet, int32_t row, int32_t col) {
    // Cells are `[row, column, type, value]` with row and column counted from 0, hence `row - 1`
    // and `col - 1`. The first cell at the place decides the result; a place with no cell gives 0.
    for (const nlohmann::json& cell : sheet["cells"]) {
        if (cell[0] != row - 1 || cell[1] != col - 1) continue;
        if (cell[2] == "number" || cell[2] == "xldate") return cell[3].get<double>();
        if (cell[2] == "bool") return cell[3].get<bool>() ? 1 : 0;
        return 0;
    }
    return 0;
}

nlohmann::json expectedValues(const fs::path& workbook) {
    fs::path json = workbook;
    // The expected values sit beside the workbook with the same stem and the extension
    // `.expected.json`.
    json.replace_extension(".expected.json");
    std::ifstream in(json);
    return nlohmann::json::parse(in);
}

// Workbooks that gnumeric wrote as Excel 97 and Excel 95: every record of rows 2 to 7 (the
// last past the data) holds the values that xlrd reads in them.
TEST(RowImportOfWrittenWorkbooks, RecordsHoldWhatAnIndependentReaderReads) {
    for (const char* name : {"gains-biff8.xls", "gains-biff7.xls"}) {
        SCOPED_TRACE(name);
        const nlohmann::json sheet = expectedValues(kFixtures / name)["sheets"][0];
        // The fourth definition reads column 2, the time of day, as amplifier 4's gain, so the
        // time column is checked both as time and as a cell value.
        Tables t({{3, 1}, {4, 2}, {5, 3}, {2, 4}});
        WorkbookControl control;
        importGainRows({kFixtures / name, 1, 2, 7, "TRI"}, control, t.defs, t.instruments, t.gain);
        std::vector<GainRecord> expected;
        for (int32_t row = 2; row <= 7; ++row) {
            // The expected date-time follows the same rule as the import: round the serial in
            // column 1 to a whole day, then add column 2 as a fraction of a day.
            const double serial = std::nearbyint(expectedNumber(sheet, row, 1));
            const DateTimeValue dateTime =
                serialDayToDate(static_cast<int32_t>(serial)) + expectedNumber(sheet, row, 2);
            // Definitions are listed in table order, and rows in row order, matching the order of
            // records the import produces.
            for (const Definition& d : {Definition{3, 1}, {4, 2}, {5, 3}, {2, 4}}) {
                expected.push_back({"TRI", toMilliseconds(dateTime), d.amplifier,
                                    expectedNumber(sheet, row, d.column), row});
            }
        }
        EXPECT_EQ(recordsOf(t.gain), expected);
    }
}

// The outside corpus's pair of workbooks in the 1900 and the 1904 date system: column A holds
// serials, column B the same as dates, column C the date the workbook shows as text. The
// import dates each row as column C shows it (plus column B as the time of day).
TEST(RowImportOfWrittenWorkbooks, DatesAreTheDatesTheWorkbookShows) {
    // The corpus lies outside the repository, so the test is skipped rather than failed when it is
    // absent.
    if (!fs::is_directory(kCorpus)) GTEST_SKIP() << "no corpus at " << kCorpus;
    for (const char* name : {"sheetjs_1900.xls", "sheetjs_1904.xls"}) {
        SCOPED_TRACE(name);
        const nlohmann::json sheet = expectedValues(kCorpus / name)["sheets"][0];
        // Column 1 serves as the gain column; only the dates are checked here.
        Tables t({{1, 1}});
        WorkbookControl control;
        // The import starts at row 1, so `records[row - 1]` is the record of sheet row `row`.
        importGainRows({kCorpus / name, 1, 1, 5, "TRI"}, control, t.defs, t.instruments, t.gain);
        const std::vector<GainRecord> records = recordsOf(t.gain);
        ASSERT_EQ(records.size(), 5u);
        for (const nlohmann::json& cell : sheet["cells"]) {
            // Only cells in column index 2, column C, are used; they hold the date the workbook
            // shows, as text.
            if (cell[1] != 2) continue;
            const std::string shown = cell[3];  // yyyy-mm-dd
            const int32_t row = cell[0].get<int32_t>() + 1;
            const DateTimeValue date =
                encodeDate(std::stoi(shown.substr(0, 4)), std::stoi(shown.substr(5, 2)),
                           std::stoi(shown.substr(8, 2)));
            EXPECT_EQ(records[static_cast<size_t>(row - 1)].milliseconds,
                      toMilliseconds(date + expectedNumber(sheet, row, 2)))
                << "row " << row << " shows " << shown;
        }
    }
}

}  // namespace
}  // namespace varnello
