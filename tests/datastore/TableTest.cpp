/*
 * Exercises Table, a cursor over a RecordStore of versioned records, mostly through a fixture that
 * loads a gain table of unchanged records. A posted edit, insert, append or delete never
 * overwrites a version: it adds or marks one and appends a LogEntry. The expected values read as
 * the new version's 1-based number, then the replaced version's number or 0, then a flag of 4 for
 * insert, 2 for delete and 8 for modify. Row states combine those flags, with 1 marking a
 * superseded version. Other tests cover cursor moves and end-of-table, field width, date rounding
 * and range, null reads, closing and saving through a TableWriter, and binding a loaded store's
 * fields by name.
 */
#include "datastore/Table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "datastore/Schemas.h"
#include "datastore/TableTestSupport.h"

namespace varnello {
namespace {

using testing_support::errorOf;
using testing_support::RecordingWriter;

// A gain table with n unchanged records (row state 0, empty log), amplifiers 1..n.
class GainTable : public testing::Test {
  protected:
    // Every record gets row state 0 and values written by literal field index: machine at 0,
    // amplifier i + 1 at 2, and gain 1.0 + i/100 at 3. So load(3) gives amplifiers 1, 2, 3 with
    // gains 1.00, 1.01, 1.02. assign then replaces the table's data, and later tests show it also
    // reopens a closed table.
    void load(int n) {
        RecordStore store(gainDataFields());
        for (int i = 0; i < n; ++i) {
            const uint32_t v = store.addVersion(0);
            store.layout().setString(store.record(v), 0, "TRI");
            store.layout().setInteger(store.record(v), 2, i + 1);
            store.layout().setFloat(store.record(v), 3, 1.0 + i / 100.0);
        }
        table.assign(std::move(store));
    }
    // Walks from first() until eof(). Afterwards the last record is still current, as
    // EndOfTableOnlyAfterNextFromTheLastRecord shows.
    std::vector<int> amplifiers() {
        std::vector<int> out;
        for (table.first(); !table.eof(); table.next())
            out.push_back(table.asInteger(kAmp));
        return out;
    }
    void appendAmplifier(int amplifier) {
        table.append();
        table.setInteger(kAmp, amplifier);
        table.post();
    }
    const std::vector<LogEntry>& log() { return table.store().changeLog(); }

    // Field positions in gainDataFields order. load writes through the same numbers as literals,
    // so the two must agree.
    static constexpr size_t kMachine = 0, kTime = 1, kAmp = 2, kGain = 3;
    Table table{"cdsGainData", gainDataFields()};
};

// The edit logs {6, 1, 8}, but emptyTable drops every version and the log, so the three appends
// become versions 1 to 3. changesSinceOpen keeps counting across the emptying, which gives the
// edit plus three inserts.
TEST_F(GainTable, EmptyingThenAppendingNumbersFromOne) {
    load(5);
    table.edit();
    table.setFloat(kGain, 2.0);
    table.post();
    table.emptyTable();
    for (int a : {7, 8, 9})
        appendAmplifier(a);

    EXPECT_EQ(table.store().versionCount(), 3u);
    EXPECT_EQ(log(), (std::vector<LogEntry>{{1, 0, 4}, {2, 0, 4}, {3, 0, 4}}));
    EXPECT_EQ(amplifiers(), (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(table.changesSinceOpen(), 4) << "emptying counts nothing; three inserts and an edit";
}

// The records start as amplifiers 1..5. The update copies position 1 (amplifier 2) and sets it to
// 12. The deletions name positions 0 and 2 (amplifiers 1 and 3) in the order before the call, and
// added brings amplifier 6. The log lists edits, then deletes, then appends: version 6 replaces
// version 2, versions 1 and 3 are deleted, and version 7 is inserted.
TEST_F(GainTable, ChangesFromAnotherCopyAreLoggedAsEditsDeletesAndAppends) {
    load(5);
    table.moveTo(3);  // amplifier 4 stays current
    RecordStore values(gainDataFields());
    // Starts from a copy of the record at position 1 of the table's order, so only the amplifier
    // differs.
    const uint32_t v = values.addVersion(0, table.store().record(table.order()[1]));
    values.layout().setInteger(values.record(v), kAmp, 12);
    RecordStore added(gainDataFields());
    added.layout().setInteger(added.record(added.addVersion(0)), kAmp, 6);
    const RecordUpdate update{1, values.record(v)};
    const size_t deletions[] = {0, 2};
    table.applyChanges({&update, 1}, deletions, added);
    EXPECT_EQ(table.asInteger(kAmp), 4);  // still current
    EXPECT_EQ(amplifiers(), (std::vector<int>{12, 4, 5, 6}));
    EXPECT_EQ(log(), (std::vector<LogEntry>{{6, 2, 8}, {1, 0, 2}, {3, 0, 2}, {7, 0, 4}}));
    EXPECT_EQ(table.changesSinceOpen(), 4);

    // Bad positions, or an edit in progress, change nothing.
    const size_t twice[] = {0, 0};
    EXPECT_EQ(errorOf([&] { table.applyChanges({}, twice, RecordStore(gainDataFields())); }),
              "cdsGainData: a record is deleted twice");
    const RecordUpdate beyond{9, values.record(v)};
    EXPECT_EQ(errorOf([&] {
                  table.applyChanges({&beyond, 1}, {}, added);
              }),
              "cdsGainData: no record at position 9");
    table.edit();
    EXPECT_EQ(errorOf([&] { table.applyChanges({}, {}, added); }),
              "cdsGainData: a record is being edited");
    // The log still holds four entries: none of the three refused calls applied any part of its
    // changes, and the edit that was open survives.
    EXPECT_EQ(log().size(), 4u);
    EXPECT_EQ(table.state(), TableState::Edit);
}

// The insert gives version 1 the flag 4 and the delete adds 2, making row state 6. The version
// stays in the store, but the record no longer counts.
TEST_F(GainTable, AppendThenDeleteKeepsOneVersionWithRowState6) {
    load(0);
    appendAmplifier(1);
    table.deleteRecord();
    ASSERT_EQ(table.store().versionCount(), 1u);
    EXPECT_EQ(table.store().rowState(0), 6);
    EXPECT_EQ(log(), (std::vector<LogEntry>{{1, 0, 4}, {1, 0, 2}}));
    EXPECT_EQ(table.recordCount(), 0u);
    EXPECT_EQ(table.changesSinceOpen(), 2);
}

// Position 1 holds version 2. Posting keeps it as superseded (row state 1) and adds version 4 with
// state 8. The new version takes the old one's place in the order, so position 1 now reads the new
// gain.
TEST_F(GainTable, ModifyingAddsAVersionAndKeepsThePlace) {
    load(3);
    table.moveTo(1);
    table.edit();
    table.setFloat(kGain, 0.5);
    table.post();

    ASSERT_EQ(table.store().versionCount(), 4u);
    EXPECT_EQ(table.store().rowState(1), 1);
    EXPECT_EQ(table.store().rowState(3), 8);
    EXPECT_EQ(log(), (std::vector<LogEntry>{{4, 2, 8}}));
    EXPECT_EQ(amplifiers(), (std::vector<int>{1, 2, 3}));
    table.moveTo(1);
    EXPECT_EQ(table.asFloat(kGain), 0.5);
}

// Version 1 becomes 4 + 1 = 5 and the new version carries 8 + 4 = 12. The log entry {2, 1, 8}
// names version 1 as the one replaced.
TEST_F(GainTable, ModifyingAnInsertedRecordKeepsTheInsertedFlag) {
    load(0);
    appendAmplifier(1);
    table.edit();
    table.setInteger(kAmp, 2);
    table.post();
    EXPECT_EQ(table.store().rowState(0), 5);
    EXPECT_EQ(table.store().rowState(1), 12);
    EXPECT_EQ(log().back(), (LogEntry{2, 1, 8}));
}

// Writing an equal value does not count as a change, so post adds no version or log entry but
// still returns the table to Browse.
TEST_F(GainTable, UnchangedPostCreatesNothing) {
    load(2);
    table.edit();
    table.setInteger(kAmp, 1);  // the value it already has
    table.post();
    EXPECT_EQ(table.store().versionCount(), 2u);
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(table.changesSinceOpen(), 0);
    EXPECT_EQ(table.state(), TableState::Browse);
}

// Deleting amplifier 2 at position 1 makes amplifier 3 current. Deleting that one, which is now
// last, falls back to amplifier 1. The third delete empties the table, and a fourth is refused.
TEST_F(GainTable, DeleteMakesTheNextRecordCurrentOrThePreviousAtTheEnd) {
    load(3);
    table.moveTo(1);
    table.deleteRecord();
    EXPECT_EQ(table.asInteger(kAmp), 3);
    table.deleteRecord();
    EXPECT_EQ(table.asInteger(kAmp), 1);
    EXPECT_EQ(log(), (std::vector<LogEntry>{{2, 0, 2}, {3, 0, 2}}));
    table.deleteRecord();
    EXPECT_EQ(errorOf([&] { table.deleteRecord(); }),
              "Cannot perform this operation on an empty dataset");
}

// insert places the new record at the current position and pushes amplifier 2 to position 2. The
// cursor stays on the new record at position 1.
TEST_F(GainTable, AppendGoesLastAndInsertGoesBeforeTheCurrentRecord) {
    load(3);
    table.moveTo(1);
    table.insert();
    table.setInteger(kAmp, 10);
    table.post();
    EXPECT_EQ(table.position(), 1u);
    appendAmplifier(20);
    EXPECT_EQ(amplifiers(), (std::vector<int>{1, 10, 2, 3, 20}));
    EXPECT_EQ(log(), (std::vector<LogEntry>{{4, 0, 4}, {5, 0, 4}}));
}

// With no field written, next() discards the appended record, so recordCount stays 2. After a
// write, first() posts the record before moving.
TEST_F(GainTable, MovingEndsAnEditPostingOnlyWhenAFieldWasWritten) {
    load(2);
    table.append();
    table.next();  // nothing written: the new record is dropped
    EXPECT_EQ(table.recordCount(), 2u);
    table.append();
    table.setInteger(kAmp, 5);
    table.first();  // written: posted
    EXPECT_EQ(amplifiers(), (std::vector<int>{1, 2, 5}));
}

// The expected values show widths of 3 and 20 for the first two mass-spec fields. Longer text is
// truncated, not refused.
TEST_F(GainTable, StringsAreCutToTheFieldWidth) {
    Table specs("cdsMassSpecs", massSpecsFields());
    specs.assign(RecordStore(massSpecsFields()));
    specs.append();
    specs.setString(0, "TRITON");
    specs.setString(1, std::string(25, 'x') + "y");
    specs.post();
    EXPECT_EQ(specs.asString(0), "TRI");
    EXPECT_EQ(specs.asString(1), std::string(20, 'x'));
}

// noon is half a day, 43,200,000 ms into its day. Offsets round to the nearest millisecond: 0.4 ms
// drops and 0.6 ms gives 1. Minus 0.4 ms rounds back up to noon rather than down to 43,199,999.
// 59.9996 s, which is 59,999.6 ms, becomes exactly 60,000.
TEST_F(GainTable, DateTimesAreKeptToTheMillisecond) {
    load(0);
    const double noon = 37306.5;
    struct Case {
        double addedSeconds;
        int64_t expectedMsOfDay;
    };
    for (const Case c : {Case{0.0004, 43'200'000}, Case{0.0006, 43'200'001},
                         Case{-0.0004, 43'200'000}, Case{59.9996, 43'260'000}}) {
        table.append();
        table.setDateTime(kTime, noon + c.addedSeconds / 86400.0);
        table.post();
        EXPECT_EQ(table.asMilliseconds(kTime) % kMillisecondsPerDay, c.expectedMsOfDay)
            << c.addedSeconds;
        // asDateTime reads back the stored milliseconds, so the rounding is kept in the value and
        // not only applied when it is shown.
        EXPECT_EQ(table.asDateTime(kTime), fromMilliseconds(table.asMilliseconds(kTime)));
    }
}

// Each refused write throws before touching the record. The pending gain of 2.5 and the null date
// survive every case, and post still succeeds afterwards.
TEST_F(GainTable, ValuesNoFileCanHoldAreRefused) {
    load(1);
    table.edit();
    table.setFloat(kGain, 2.5);
    // The valid range runs from the first day of year 1 to the last millisecond of the last day of
    // 9999. A value 0.4 ms short of the next day rounds into year 10000 and is refused. setFloat
    // on the DateTime field goes through the same check.
    const double first = encodeDate(1, 1, 1);
    const double last = encodeDate(9999, 12, 31) + 86'399'999 / 86'400'000.0;
    struct Case {
        const char* name;
        std::function<void()> write;
        std::string message;
    } cases[] = {
        {"nan", [&] { table.setFloat(kGain, std::nan("")); }, "Field 'GainValue' cannot hold nan"},
        {"inf", [&] { table.setFloat(kGain, HUGE_VAL); }, "Field 'GainValue' cannot hold inf"},
        {"-inf", [&] { table.setFloat(kGain, -HUGE_VAL); }, "Field 'GainValue' cannot hold -inf"},
        {"year 0", [&] { table.setDateTime(kTime, first - 1); }, "Invalid argument to date encode"},
        {"year 10000", [&] { table.setDateTime(kTime, encodeDate(9999, 12, 31) + 1); },
         "Invalid argument to date encode"},
        {"rounded into year 10000",
         [&] { table.setDateTime(kTime, encodeDate(9999, 12, 31) + 86'399'999.6 / 86'400'000.0); },
         "Invalid argument to date encode"},
        {"far away", [&] { table.setDateTime(kTime, 1e300); }, "Invalid argument to date encode"},
        {"nan date", [&] { table.setDateTime(kTime, std::nan("")); },
         "Invalid argument to date encode"},
        {"nan through a float write", [&] { table.setFloat(kTime, std::nan("")); },
         "Invalid argument to date encode"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf(c.write), c.message) << c.name;
        EXPECT_EQ(table.asFloat(kGain), 2.5) << c.name;
        EXPECT_TRUE(table.isNull(kTime)) << c.name;
    }
    table.post();
    EXPECT_EQ(table.asFloat(kGain), 2.5);

    table.edit();
    // Both ends are accepted, and so is half a day before the first date, while a whole day before
    // it is refused. Each accepted value stores what toMilliseconds gives.
    for (const double value : {first, first - 0.5, last}) {
        table.setDateTime(kTime, value);
        EXPECT_EQ(table.asMilliseconds(kTime), toMilliseconds(value)) << value;
    }
}

// A record posted with no writes reads 0, an empty string, 0.0 and 0.0 from its null fields.
// setNull after a write in the same edit leaves the field null once posted.
TEST_F(GainTable, NullFieldsReadAsTheNullValues) {
    load(0);
    table.append();
    table.post();
    EXPECT_TRUE(table.isNull(kAmp));
    EXPECT_EQ(table.asInteger(kAmp), 0);
    EXPECT_EQ(table.asString(kMachine), "");
    EXPECT_EQ(table.asFloat(kGain), 0.0);
    EXPECT_EQ(table.asDateTime(kTime), 0.0);
    table.edit();
    table.setInteger(kAmp, 4);
    table.setNull(kAmp);
    table.post();
    EXPECT_TRUE(table.isNull(kAmp));
}

// eof() is already true after first(), yet a do-while body still runs once, and reading a field
// with no record returns 0 rather than throwing.
TEST_F(GainTable, FirstOnAnEmptyTableSetsEndOfTableAtOnce) {
    load(0);
    table.first();
    EXPECT_TRUE(table.eof());
    int bodies = 0;
    do {  // a loop that tests only after its body
        ++bodies;
        EXPECT_EQ(table.asInteger(kAmp), 0);
        table.next();
    } while (!table.eof());
    EXPECT_EQ(bodies, 1);
}

// next() from the last record sets eof without leaving that record, and prior() clears eof.
TEST_F(GainTable, EndOfTableOnlyAfterNextFromTheLastRecord) {
    load(2);
    table.first();
    EXPECT_FALSE(table.eof());
    table.next();
    EXPECT_FALSE(table.eof());
    table.next();
    EXPECT_TRUE(table.eof());
    EXPECT_EQ(table.asInteger(kAmp), 2) << "the last record stays current";
    table.prior();
    EXPECT_FALSE(table.eof());
}

// setInteger in Browse state throws, and neither the value nor the log changes.
TEST_F(GainTable, WritingOutsideAnEditFailsAndChangesNothing) {
    load(1);
    EXPECT_EQ(errorOf([&] { table.setInteger(kAmp, 9); }), "Dataset not in edit or insert mode");
    EXPECT_EQ(table.asInteger(kAmp), 1);
    EXPECT_TRUE(log().empty());
}

// After close even eof() throws. open() fails with a different message, one that names the table.
TEST_F(GainTable, EveryOperationOnAClosedTableFails) {
    load(1);
    table.close();
    const std::string closed = "Cannot perform this operation on a closed dataset";
    EXPECT_EQ(errorOf([&] { table.first(); }), closed);
    EXPECT_EQ(errorOf([&] { table.append(); }), closed);
    EXPECT_EQ(errorOf([&] { table.asInteger(kAmp); }), closed);
    EXPECT_EQ(errorOf([&] { table.emptyTable(); }), closed);
    EXPECT_EQ(errorOf([&] { table.eof(); }), closed);
    EXPECT_EQ(errorOf([&] { table.open(); }), "cdsGainData: Missing data provider or data packet");
}

// The first close writes nothing because nothing changed. After reopening through load and one
// append, close writes once to the set path with all three versions and leaves the table inactive.
TEST_F(GainTable, ClosingWritesTheTableOnlyWhenItChanged) {
    RecordingWriter writer;
    table.setFile("/tables/GainData.xml", &writer);
    load(2);
    table.close();
    EXPECT_TRUE(writer.writes.empty());

    load(2);
    appendAmplifier(3);
    table.close();
    ASSERT_EQ(writer.writes.size(), 1u);
    EXPECT_EQ(writer.writes[0].path, "/tables/GainData.xml");
    EXPECT_EQ(writer.writes[0].versions, 3u);
    EXPECT_FALSE(table.active());
}

// close posts the open edit before writing, which is why two versions reach the writer.
TEST_F(GainTable, ClosingPostsAPendingEdit) {
    RecordingWriter writer;
    table.setFile("GainData.xml", &writer);
    load(1);
    table.edit();
    table.setFloat(kGain, 3.5);
    table.close();
    ASSERT_EQ(writer.writes.size(), 1u);
    EXPECT_EQ(writer.writes[0].versions, 2u);
}

// When the writer throws, close passes the error on and the table stays active with its change
// count, so a later close can still write it.
TEST_F(GainTable, AFailedSaveOnCloseLeavesTheTableOpenWithItsChanges) {
    RecordingWriter writer;
    writer.fail = true;
    table.setFile("/missing/GainData.xml", &writer);
    load(1);
    table.edit();
    table.setInteger(kAmp, 7);
    table.post();
    EXPECT_EQ(errorOf([&] { table.close(); }), "Cannot create file /missing/GainData.xml");
    EXPECT_TRUE(table.active());
    EXPECT_EQ(table.changesSinceOpen(), 1);
    writer.fail = false;
    table.close();
    EXPECT_EQ(writer.writes.size(), 1u);
}

// Fields are matched by name regardless of letter case, as 'gainvalue' shows. The table lists the
// declared fields in their declared order, spelling, format and key flag, then adds the store's
// extra fields, whose values stay readable.
TEST_F(GainTable, AssignBindsTheDeclaredFieldsByName) {
    FieldList reordered = {{"iRow", FieldType::Integer, 0, false, ""},
                           {"Extra", FieldType::String, 5, false, ""},
                           {"gainvalue", FieldType::Float, 0, false, ""},
                           {"Amplifier", FieldType::Integer, 0, false, ""},
                           {"GainDateTime", FieldType::DateTime, 0, false, ""},
                           {"MachineID", FieldType::String, 20, false, ""}};
    RecordStore store(reordered);
    store.layout().setString(store.record(store.addVersion(0)), 1, "kept");
    table.assign(std::move(store));
    std::vector<std::string> names;
    for (const FieldDef& field : table.fields())
        names.push_back(field.name);
    EXPECT_EQ(names, (std::vector<std::string>{"MachineID", "GainDateTime", "Amplifier",
                                               "GainValue", "iRow", "Extra"}))
        << "the declared fields in their order and letter case, then the extra ones";
    EXPECT_EQ(table.fields()[3].displayFormat, "#0.000000") << "the declared format is kept";
    EXPECT_TRUE(table.fields()[0].key);
    EXPECT_EQ(table.asString(table.fieldByName("Extra")), "kept");

    // Dropping the last declared field, iRow, or changing a declared type makes assign throw.
    FieldList missing = gainDataFields();
    missing.pop_back();
    EXPECT_EQ(errorOf([&] { table.assign(RecordStore(missing)); }), "Field 'iRow' not found");

    FieldList mismatched = gainDataFields();
    mismatched[3].type = FieldType::String;
    EXPECT_EQ(errorOf([&] { table.assign(RecordStore(mismatched)); }),
              "Type mismatch for field 'GainValue', expecting: Float actual: String");
}

// The versions hold amplifiers 1..4 with row states 5, 0, 6 and 12. Only states 0 and 12 are
// listed, giving 2 and 4, while the superseded 5 and the deleted 6 stay hidden. A log loaded with
// the store counts as no change since open.
TEST_F(GainTable, LoadedTablesListCurrentVersionsInRecordNumberOrder) {
    RecordStore store(gainDataFields());
    for (uint8_t state : {uint8_t{5}, uint8_t{0}, uint8_t{6}, uint8_t{12}}) {
        const uint32_t v = store.addVersion(state);
        store.layout().setInteger(store.record(v), 2, static_cast<int>(v) + 1);
    }
    store.changeLog() = {{1, 0, 4}, {3, 0, 4}, {3, 0, 2}, {4, 1, 8}};
    table.assign(std::move(store));
    EXPECT_EQ(amplifiers(), (std::vector<int>{2, 4}));
    EXPECT_EQ(table.changesSinceOpen(), 0);
    appendAmplifier(5);
    EXPECT_EQ(log().back(), (LogEntry{5, 0, 4})) << "numbering continues after the file's";
}

}  // namespace
}  // namespace varnello
