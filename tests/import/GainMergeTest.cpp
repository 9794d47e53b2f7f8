// Add Data: rows merged into the gain table by (instrument, date-time, amplifier), with the
// counts it reports, repeated merges that change nothing (also after the table went through
// its file), updates that the change log records, duplicate rows, several instruments side by
// side, rows without a date or time, an edit in progress, and failed merges (an allocation
// failure at any step included) that leave the table as it was.

#include "import/GainMerge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/TableTestSupport.h"
#include "datastore/packet/TableFiles.h"
#include "support/MemorySpreadsheetControl.h"
#include "support/ScratchFolder.h"

// This test program's operator new can be told to fail one allocation: the one after
// `allocationsBeforeFailure` more have succeeded. -1 lets every allocation succeed. Every
// unaligned form of new and delete is replaced, so that they all pair malloc with free.
namespace {
std::atomic<long> allocationsBeforeFailure{-1};
}  // namespace

void* operator new(std::size_t size) {
    if (long left = allocationsBeforeFailure.load(std::memory_order_relaxed); left >= 0) {
        allocationsBeforeFailure.store(left - 1, std::memory_order_relaxed);
        if (left == 0) throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return ::operator new(size, std::nothrow);
}
// Not inlined: the compiler would take a free() of memory from operator new for a mismatch.
[[gnu::noinline]] void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    ::operator delete(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    ::operator delete(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    ::operator delete(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    ::operator delete(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    ::operator delete(memory);
}

namespace varnello {
namespace {

using testing_support::errorOf;

const std::filesystem::path kBook = "/merge/gains.xls";

// One cell of a workbook given in place of its number: a text, or nothing when empty.
struct CellInstead {
    int32_t row = 0;
    int32_t col = 0;
    const char* text = "";
};

// Rows 2 to 11: a reading every six hours from 1 January 2008; row r, column c (3 to 5)
// holds r / 10 + c / 100 + 0.1 + 0.2, a value that the table file writes shorter than the
// double it is (0.30000000000000004 becomes 0.3).
MemoryWorkbook gainsWorkbook(CellInstead instead = {}) {
    MemoryWorkbook book;
    const auto put = [&](int32_t row, int32_t col, double value) {
        if (row != instead.row || col != instead.col) {
            book.number(row, col, value);
        } else if (*instead.text != 0) {
            book.text(row, col, instead.text);
        }
    };
    for (int32_t row = 2; row <= 11; ++row) {
        put(row, 1, 39448 + (row - 2) / 4);
        put(row, 2, 0.25 * ((row - 2) % 4));
        for (int32_t col = 3; col <= 5; ++col)
            put(row, col, row / 10.0 + col / 100.0 + 0.1 + 0.2);
    }
    return book;
}

// Column definitions C, D and E for amplifiers 1 to 3, no instruments, an empty gain table.
struct Tables {
    Tables() {
        defs.assign(RecordStore(logDetailsFields()));
        for (int32_t amplifier = 1; amplifier <= 3; ++amplifier) {
            defs.append();
            defs.setString(0, "Triton");
            defs.setInteger(2, amplifier + 2);
            defs.setInteger(3, amplifier);
            defs.post();
        }
        defs.first();
        instruments.assign(RecordStore(massSpecsFields()));
        gain.assign(RecordStore(gainDataFields()));
    }
    GainMergeCounts merge(SpreadsheetControl& source, int32_t from, int32_t to,
                          std::optional<std::string> instrument = "TRI",
                          const std::filesystem::path& book = kBook) {
        return mergeGainRows({book, 1, from, to, std::move(instrument)}, source, defs, instruments,
                             gain);
    }
    void import(SpreadsheetControl& source, int32_t from, int32_t to,
                const std::filesystem::path& book = kBook) {
        importGainRows({book, 1, from, to, "TRI"}, source, defs, instruments, gain);
    }
    Table defs{"cdsLogDetails", logDetailsFields()};
    Table instruments{"cdsMassSpecs", massSpecsFields()};
    Table gain{"cdsGainData", gainDataFields()};
};

// Each current record as "machine|milliseconds|amplifier|value|row", in table order.
std::vector<std::string> recordsOf(const Table& gain) {
    std::vector<std::string> out;
    const RecordLayout& layout = gain.store().layout();
    for (uint32_t v : gain.order()) {
        const std::byte* r = gain.store().record(v);
        out.push_back(std::string(layout.getString(r, 0)) + "|" +
                      std::to_string(layout.getMilliseconds(r, 1)) + "|" +
                      std::to_string(layout.getInteger(r, 2)) + "|" +
                      std::to_string(layout.getFloat(r, 3)) + "|" +
                      std::to_string(layout.getInteger(r, 4)));
    }
    return out;
}

// Every version's bytes and row state, the change log, order, current record and counter,
// and an edit in progress with its fields.
std::string stateOf(const Table& table) {
    const RecordStore& store = table.store();
    std::string s;
    for (uint32_t v = 0; v < store.versionCount(); ++v) {
        s.append(reinterpret_cast<const char*>(store.record(v)), store.layout().size());
        s += static_cast<char>(store.rowState(v));
    }
    for (const LogEntry& e : store.changeLog())
        s += "|" + std::to_string(e.record) + "," + std::to_string(e.earlier) + "," +
             std::to_string(e.kind);
    for (uint32_t v : table.order())
        s += ";" + std::to_string(v);
    s += "@" + std::to_string(table.position()) + "#" + std::to_string(table.changesSinceOpen());
    s += "!" + std::to_string(static_cast<int>(table.state()));
    if (table.state() == TableState::Edit || table.state() == TableState::Insert) {
        for (size_t field = 0; field < table.fields().size(); ++field)
            s += "," + table.asString(field);
    }
    return s;
}

class GainMerge : public testing::Test {
  protected:
    void SetUp() override { control.addWorkbook(kBook, gainsWorkbook()); }
    MemorySpreadsheetControl control;
};

TEST_F(GainMerge, ImportingPartThenMergingAllGivesTheImportOfAll) {
    Tables all, merged;
    all.import(control, 2, 11);
    merged.import(control, 2, 5);
    EXPECT_EQ(merged.merge(control, 2, 11), (GainMergeCounts{18, 0, 12}));
    EXPECT_EQ(recordsOf(merged.gain), recordsOf(all.gain));
    EXPECT_EQ(gainMergeSummary({9000, 0, 0}), "9000 records added, 0 updated, 0 unchanged.");
}

// The new records end as appending and posting each of them would leave the table.
TEST_F(GainMerge, NewRecordsEndAsAppendingAndPostingEach) {
    Tables merged, byHand;
    for (Tables* t : {&merged, &byHand}) {
        t->import(control, 2, 3);
        t->gain.moveTo(1);
        t->gain.edit();
        t->gain.setInteger(4, 42);  // an edit in progress, posted first
    }
    Tables source;
    source.import(control, 4, 6);
    const RecordLayout& layout = source.gain.store().layout();
    for (uint32_t v : source.gain.order()) {
        const std::byte* r = source.gain.store().record(v);
        byHand.gain.append();
        byHand.gain.setString(0, std::string(layout.getString(r, 0)));
        byHand.gain.setDateTime(1, fromMilliseconds(layout.getMilliseconds(r, 1)));
        byHand.gain.setInteger(2, layout.getInteger(r, 2));
        byHand.gain.setFloat(3, layout.getFloat(r, 3));
        byHand.gain.setInteger(4, layout.getInteger(r, 4));
        byHand.gain.post();
    }
    EXPECT_EQ(merged.merge(control, 4, 6), (GainMergeCounts{9, 0, 0}));
    EXPECT_EQ(stateOf(merged.gain), stateOf(byHand.gain));
}

TEST_F(GainMerge, MergingAgainChangesNothingAlsoAfterTheTableFile) {
    testing_support::ScratchFolder scratch("varnello-merge");
    TableFiles files(',');
    Tables t;
    EXPECT_EQ(t.merge(control, 2, 11), (GainMergeCounts{30, 0, 0}));
    const std::string before = stateOf(t.gain);
    EXPECT_EQ(t.merge(control, 2, 11), (GainMergeCounts{0, 0, 30}));
    EXPECT_EQ(stateOf(t.gain), before);

    files.write(t.gain, scratch / "GainData.xml");
    Tables reread;
    reread.gain.assign(files.read(scratch / "GainData.xml", gainDataFields()));
    const std::string read = stateOf(reread.gain);
    EXPECT_EQ(reread.merge(control, 2, 11), (GainMergeCounts{0, 0, 30}));
    EXPECT_EQ(stateOf(reread.gain), read);
}

TEST_F(GainMerge, AChangedValueIsUpdatedThroughTheChangeLog) {
    Tables t;
    t.merge(control, 2, 11);
    const size_t versions = t.gain.store().versionCount();
    MemoryWorkbook changed = gainsWorkbook();
    changed.number(7, 4, 1.25);  // row 7, amplifier 2
    control.addWorkbook("/merge/changed.xls", changed);
    EXPECT_EQ(t.merge(control, 7, 7, "TRI", "/merge/changed.xls"), (GainMergeCounts{0, 1, 2}));
    const std::vector<std::string> records = recordsOf(t.gain);
    ASSERT_EQ(records.size(), 30u);
    EXPECT_TRUE(records[16].ends_with("|2|1.250000|7")) << records[16];
    EXPECT_EQ(t.gain.store().versionCount(), versions + 1);
    EXPECT_EQ(t.gain.store().changeLog().back(),
              (LogEntry{static_cast<uint32_t>(versions + 1), 17, ChangeKind::kModify}));
}

TEST_F(GainMerge, TheLaterOfTwoRowsWithOneDateWins) {
    MemoryWorkbook twice = gainsWorkbook();
    twice.number(3, 1, 39448).number(3, 2, 0);  // row 3 now has row 2's date and time
    control.addWorkbook("/merge/twice.xls", twice);
    Tables empty, holding;
    EXPECT_EQ(empty.merge(control, 2, 4, "TRI", "/merge/twice.xls"), (GainMergeCounts{6, 0, 0}));
    holding.merge(control, 2, 2);
    EXPECT_EQ(holding.merge(control, 2, 4, "TRI", "/merge/twice.xls"), (GainMergeCounts{3, 3, 0}));
    for (Tables* t : {&empty, &holding}) {
        const std::vector<std::string> records = recordsOf(t->gain);
        ASSERT_EQ(records.size(), 6u);
        EXPECT_TRUE(records[0].ends_with("|1|0.630000|3")) << records[0];
        EXPECT_TRUE(records[3].ends_with("|1|0.730000|4")) << records[3];
    }
}

TEST_F(GainMerge, TwoInstrumentsWithTheSameDatesStandSideBySide) {
    Tables t;
    EXPECT_EQ(t.merge(control, 2, 11, "TRI"), (GainMergeCounts{30, 0, 0}));
    EXPECT_EQ(t.merge(control, 2, 11, "NEP"), (GainMergeCounts{30, 0, 0}));
    EXPECT_EQ(t.merge(control, 2, 11, "TRI"), (GainMergeCounts{0, 0, 30}));
    const std::vector<std::string> records = recordsOf(t.gain);
    ASSERT_EQ(records.size(), 60u);
    EXPECT_EQ(records[30].substr(3), records[0].substr(3));
    EXPECT_TRUE(records[30].starts_with("NEP|"));
}

TEST_F(GainMerge, AFailedMergeLeavesTheGainTableAsItWas) {
    MemoryWorkbook bad = gainsWorkbook();
    bad.number(11, 1, 2958466);  // the day after 31 December 9999, in the last row
    control.addWorkbook("/merge/bad.xls", bad);
    struct Case {
        const char* name;
        std::optional<std::string> instrument;
        std::filesystem::path book;
        std::string message;
    };
    const Case cases[] = {
        {"a bad date in the last row", "TRI", "/merge/bad.xls", "Invalid argument to date encode"},
        {"no instrument", std::nullopt, kBook,
         "Could not convert variant of type (Null) into type (String)"},
        {"an unreadable workbook", "TRI", "/merge/missing.xls",
         "Cannot read workbook /merge/missing.xls: the file cannot be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tables t;
        t.merge(control, 2, 5);
        t.gain.moveTo(2);
        const std::string before = stateOf(t.gain);
        EXPECT_EQ(errorOf([&] { t.merge(control, 2, 11, c.instrument, c.book); }), c.message);
        EXPECT_EQ(stateOf(t.gain), before);
    }
    Tables t;
    try {
        t.merge(control, 2, 11, "TRI", "/merge/bad.xls");
        FAIL() << "no error";
    } catch (const RowImportError& error) {
        EXPECT_EQ(error.row(), 11);
    }
}

// A merge keyed by date-time takes no made-up date: a row whose date or time cell holds text or
// nothing is refused before the table changes, naming the row and the cell. Import Data still
// reads such a cell as 0.
TEST_F(GainMerge, ARowWithoutItsDateOrTimeIsRefusedNamingTheRowAndTheCell) {
    struct Case {
        CellInstead cell;
        std::string message;
    };
    const Case cases[] = {
        {{7, 1, "03.04.2024"},
         "Row 7: cell A7 holds \"03.04.2024\", not a date; a merge takes only rows with a "
         "date and a time"},
        {{7, 1, ""},
         "Row 7: cell A7 is empty, not a date; a merge takes only rows with a date and a time"},
        {{7, 2, "9 Uhr"},
         "Row 7: cell B7 holds \"9 Uhr\", not a time; a merge takes only rows with a date and "
         "a time"},
        {{7, 2, ""},
         "Row 7: cell B7 is empty, not a time; a merge takes only rows with a date and a time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        control.addWorkbook("/merge/undated.xls", gainsWorkbook(c.cell));
        Tables t;
        t.merge(control, 2, 5);
        const std::string before = stateOf(t.gain);
        try {
            t.merge(control, 2, 11, "TRI", "/merge/undated.xls");
            ADD_FAILURE() << "merged";
        } catch (const RowImportError& error) {
            EXPECT_EQ(error.withRow(), c.message);
        }
        EXPECT_EQ(stateOf(t.gain), before);
        Tables imported;
        imported.import(control, 2, 11, "/merge/undated.xls");
        EXPECT_EQ(imported.gain.recordCount(), 30u);
    }
}

// An edit in progress, changed or not, of a record or a new one, is merged as if it had been
// posted before the merge.
TEST_F(GainMerge, AnEditInProgressMergesAsIfPostedFirst) {
    struct Case {
        const char* name;
        void (*edit)(Table& gain);
    };
    const Case cases[] = {
        {"a changed record",
         [](Table& gain) {
             gain.moveTo(4);
             gain.edit();
             gain.setFloat(3, 9.5);
         }},
        {"an unchanged record",
         [](Table& gain) {
             gain.moveTo(4);
             gain.edit();
         }},
        {"a new record with a key of the workbook",
         [](Table& gain) {
             gain.moveTo(2);
             gain.insert();
             gain.setString(0, "TRI");
             gain.setDateTime(1, fromMilliseconds(39449 * kMillisecondsPerDay));  // row 6
             gain.setInteger(2, 2);
             gain.setFloat(3, 9.5);
         }},
        {"an unchanged new record",
         [](Table& gain) {
             gain.moveTo(2);
             gain.insert();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tables editing, posted;
        for (Tables* t : {&editing, &posted}) {
            t->merge(control, 2, 5);
            c.edit(t->gain);
        }
        posted.gain.endEdit();
        EXPECT_EQ(editing.merge(control, 2, 11), posted.merge(control, 2, 11));
        EXPECT_EQ(stateOf(editing.gain), stateOf(posted.gain));
    }
}

// Every step that can fail comes before the first change: whichever allocation fails, the
// table, its change log and the edit in progress stay as they were, and once none fails the
// merge gives what it gives untroubled.
TEST_F(GainMerge, AFailedAllocationAtAnyStepLeavesTheTableAndItsEditAsTheyWere) {
    MemoryWorkbook changed = gainsWorkbook();
    changed.number(3, 4, 1.25).number(4, 5, 1.5);  // two records to update, 18 to append
    control.addWorkbook("/merge/changed.xls", changed);
    const auto prepare = [&](Tables& t) {
        t.merge(control, 2, 5);
        t.gain.moveTo(1);
        t.gain.edit();
        t.gain.setInteger(4, 42);
    };
    Tables untroubled;
    prepare(untroubled);
    const GainMergeCounts counts = untroubled.merge(control, 2, 11, "TRI", "/merge/changed.xls");
    ASSERT_EQ(counts, (GainMergeCounts{18, 2, 10}));

    Tables t;
    prepare(t);
    const std::string before = stateOf(t.gain);
    for (long failing = 0;; ++failing) {
        SCOPED_TRACE("allocation " + std::to_string(failing));
        allocationsBeforeFailure = failing;
        try {
            const GainMergeCounts merged = t.merge(control, 2, 11, "TRI", "/merge/changed.xls");
            allocationsBeforeFailure = -1;
            EXPECT_EQ(merged, counts);
            EXPECT_EQ(stateOf(t.gain), stateOf(untroubled.gain));
            break;
        } catch (const std::bad_alloc&) {
            allocationsBeforeFailure = -1;
        }
        ASSERT_EQ(stateOf(t.gain), before);
    }
}

}  // namespace
}  // namespace varnello
