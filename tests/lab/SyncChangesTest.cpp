// The changes a gain table's change log gives to send: each record's entries add up to one
// change, a changed key is a delete and an insert, incomplete keys stay here, and entries
// that came from the lab are left out.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "lab/SyncChanges.h"

namespace varnello::lab {
namespace {

// "I a1=1.5" (insert of amplifier 1 with value 1.5), "U a1 1.5>2.5", "D a1=1.5", "B a1=1.5".
std::vector<std::string> describe(const SyncSnapshot& snapshot, uint32_t from) {
    const RecordLayout& layout = snapshot.versions.layout();
    // Renders a version as its amplifier and value; the value keeps the first three characters of
    // std::to_string, so 1.5 becomes "1.500000" and then "1.5", and a null value shows as "-".
    const auto text = [&](uint32_t v) {
        const std::byte* r = snapshot.versions.record(v);
        const std::string value =
            layout.isNull(r, 3) ? "-" : std::to_string(layout.getFloat(r, 3)).substr(0, 3);
        return "a" + std::to_string(layout.getInteger(r, 2)) + "=" + value;
    };
    std::vector<std::string> lines;
    // Each planned op becomes one line: a base or an insert shows its end version, a delete its
    // start version, and an update both.
    for (const SyncOp& op : plannedChanges(snapshot, from)) {
        switch (op.kind) {
            case SyncOpKind::Base:
                lines.push_back("B " + text(op.end));
                break;
            case SyncOpKind::Insert:
                lines.push_back("I " + text(op.end));
                break;
            case SyncOpKind::Delete:
                lines.push_back("D " + text(op.start));
                break;
            case SyncOpKind::Update:
                // substr(3) drops the leading "a1=" of the end text, so only one-digit amplifiers
                // line up here; start a1=1.5 and end a1=1.9 give "U a1=1.5>1.9".
                lines.push_back("U " + text(op.start) + ">" + text(op.end).substr(3));
                break;
        }
    }
    return lines;
}

// Appends and posts a "TRI" reading on serial day 40,000 for the given amplifier and value,
// leaving field 4 unset.
void add(Table& gain, int amplifier, double value) {
    gain.append();
    gain.setString(0, "TRI");
    gain.setDateTime(1, DateTimeValue{40'000});
    gain.setInteger(2, amplifier);
    gain.setFloat(3, value);
    gain.post();
}

// Edits one field of the record at position: NaN stands for null, field 2 takes the value as the
// integer amplifier, and any other field takes it as a float.
void change(Table& gain, size_t position, size_t field, double value) {
    gain.moveTo(position);
    gain.edit();
    if (std::isnan(value)) {
        gain.setNull(field);
    } else if (field == 2) {
        gain.setInteger(2, static_cast<int32_t>(value));
    } else {
        gain.setFloat(field, value);
    }
    gain.post();
}

TEST(SyncChanges, EachRecordsEntriesAddUpToOneChange) {
    const struct {
        const char* name;
        std::function<void(Table&)> edits;  // on a table holding a1=1.5 and a2=2.5, settled
        std::vector<std::string> changes;
    } cases[] = {
        {"nothing", [](Table&) {}, {}},
        {"insert", [](Table& t) { add(t, 3, 3.5); }, {"I a3=3.5"}},
        {"edit twice",
         [](Table& t) { change(t, 0, 3, 1.7), change(t, 0, 3, 1.9); },
         {"U a1=1.5>1.9"}},
        {"edit and back", [](Table& t) { change(t, 0, 3, 1.7), change(t, 0, 3, 1.5); }, {}},
        {"insert and edit", [](Table& t) { add(t, 3, 3.5), change(t, 2, 3, 3.7); }, {"I a3=3.7"}},
        {"insert and delete",
         [](Table& t) {
             // The new record sits at position 2, after the two settled ones, so inserting it and
             // then deleting it cancel out.
             add(t, 3, 3.5);
             t.moveTo(2);
             t.deleteRecord();
         },
         {}},
        {"edit and delete",
         [](Table& t) {
             // Editing a settled record before deleting it still sends the delete of the settled
             // value 2.5, not of 2.7.
             change(t, 1, 3, 2.7);
             t.moveTo(1);
             t.deleteRecord();
         },
         {"D a2=2.5"}},
        {"key", [](Table& t) { change(t, 0, 2, 5); }, {"I a5=1.5", "D a1=1.5"}},
        {"key lost", [](Table& t) { change(t, 0, 2, std::nan("")); }, {"D a1=1.5"}},
        {"incomplete insert", [](Table& t) { add(t, 3, 3.5), change(t, 2, 1, std::nan("")); }, {}},
        {"value emptied", [](Table& t) { change(t, 1, 3, std::nan("")); }, {"U a2=2.5>-"}},
        {"same key twice", [](Table& t) { add(t, 3, 3.5), add(t, 3, 3.6); }, {"I a3=3.6"}},
    };
    // Each case starts from a table and stand of its own, so no case sees another's edits.
    for (const auto& c : cases) {
        Table gain("cdsGainData", gainDataFields());
        gain.assign(RecordStore(gainDataFields()));
        add(gain, 1, 1.5);
        add(gain, 2, 2.5);
        SyncStand stand;
        stand.labId = "lab";
        stand.settled = 2;
        // With the two inserts recorded as coming from the lab, only the case's own edits should
        // be planned.
        stand.addFromLab(2, 2, gain.store());
        c.edits(gain);
        const SyncSnapshot snapshot = snapshotForSync(gain, stand);
        // While the stand still matches the table the snapshot is incremental; the last test shows
        // when it is not.
        ASSERT_FALSE(snapshot.full) << c.name;
        EXPECT_EQ(describe(snapshot, snapshot.from), c.changes) << c.name;
        // changesToSend must count the same planned changes, one per expected line.
        EXPECT_EQ(changesToSend(gain, stand), c.changes.size()) << c.name;
    }
}

TEST(SyncChanges, EntriesFromTheLabStayAndAFullSnapshotSendsTheBase) {
    Table gain("cdsGainData", gainDataFields());
    RecordStore base(gainDataFields());
    const RecordLayout& layout = base.layout();
    // A version added straight to the store with row state 0 puts a9=9.5 in the base, which only a
    // full snapshot sends.
    std::byte* r = base.record(base.addVersion(0));  // before the log began
    layout.setString(r, 0, "TRI");
    layout.setMilliseconds(r, 1, 40'000 * kMillisecondsPerDay);
    layout.setInteger(r, 2, 9);
    layout.setFloat(r, 3, 9.5);
    gain.assign(std::move(base));
    add(gain, 1, 1.5);
    SyncStand stand;
    stand.labId = "lab";
    stand.addFromLab(0, 1, gain.store());  // the insert came from the lab
    add(gain, 2, 2.5);
    change(gain, 1, 3, 1.7);  // a local edit of a record from the lab

    const SyncSnapshot snapshot = snapshotForSync(gain, stand);
    // The lab's own insert of a1 is left out, while the local insert of a2 and the local edit of
    // a1 are both sent.
    EXPECT_EQ(describe(snapshot, snapshot.from),
              (std::vector<std::string>{"I a2=2.5", "U a1=1.5>1.7"}));
    // With no stand the snapshot is full; read from 0, it sends the base record and every other
    // record as an insert of its current value, so a1 goes as 1.7.
    EXPECT_EQ(describe(snapshotForSync(gain, std::nullopt), 0),
              (std::vector<std::string>{"B a9=9.5", "I a1=1.7", "I a2=2.5"}));

    // A table emptied since is no longer the one the stand was made for.
    gain.emptyTable();
    // After emptying, the table holds three records again and no longer fits the stand, so the
    // snapshot falls back to full.
    add(gain, 1, 1.5);
    add(gain, 2, 2.5);
    add(gain, 3, 3.5);
    EXPECT_TRUE(snapshotForSync(gain, stand).full);
}

}  // namespace
}  // namespace varnello::lab
