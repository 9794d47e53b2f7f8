// Service logs synchronised with a lab: two PCs, each with a ServiceLog.xml of its own, through
// `varnello-cli lab pull` and `lab sync`. Events added, edited and deleted on either reach the
// other; an edit of an event deleted meanwhile (or the reverse) is a conflict the lab wins and
// keeps in its history; a stop between writing the log's file and settling its base never
// sends the lab's changes back.

#include <gtest/gtest.h>

#include <filesystem>

#include "cli/CliTestSupport.h"
#include "common/IsoDateText.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/packet/TableFiles.h"
#include "lab/LabServiceLog.h"
#include "lab/LabTestCluster.h"
#include "support/ScratchFolder.h"

namespace varnello::lab {
namespace {

namespace fs = std::filesystem;
using cli::run;
using namespace testing;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Event n: TRI, 2024-03-0n 10:00, amplifier n, a board change.
EventKey eventKey(int n) {
    const std::string date = "2024-03-0" + std::to_string(n) + "T10:00";
    return {"TRI", parseIsoDateTime(date)->milliseconds, n, "Board change"};
}

// A PC: a service log file of its own and the table loaded from it.
struct Pc {
    explicit Pc(const fs::path& folder) : file(folder / "ServiceLog.xml") {
        fs::create_directories(folder);
        log.assign(RecordStore(serviceLogFields()));
    }
    cli::CliRun command(const char* which) {
        cli::CliRun result = run({"lab", which, file.string(), "--lab", lab});
        if (fs::exists(file)) files.load(log, file);
        return result;
    }
    cli::CliRun sync() { return command("sync"); }
    void save() { files.write(log, file); }
    // The position of event n, or -1.
    int find(int n) {
        const EventKey key = eventKey(n);
        for (size_t p = 0; p < log.recordCount(); ++p) {
            log.moveTo(p);
            if (log.asString(0) == key.machineId && log.asInteger(1) == key.amplifier &&
                log.asMilliseconds(2) == key.time && log.asString(3) == key.kind)
                return static_cast<int>(p);
        }
        return -1;
    }
    void add(int n, const std::string& note) {
        const EventKey key = eventKey(n);
        log.append();
        log.setString(0, key.machineId);
        log.setInteger(1, key.amplifier);
        log.setDateTime(2, fromMilliseconds(key.time));
        log.setString(3, key.kind);
        log.setString(4, note);
        log.post();
        save();
    }
    void setNote(int n, const std::string& note) {
        log.moveTo(static_cast<size_t>(find(n)));
        log.edit();
        log.setString(4, note);
        log.post();
        save();
    }
    void remove(int n) {
        log.moveTo(static_cast<size_t>(find(n)));
        log.deleteRecord();
        save();
    }
    ServiceEvents events() const { return eventsOf(eventRecordsOf(log)); }

    fs::path file;
    std::string lab;
    TableFiles files;
    Table log{"cdsServiceLog", serviceLogFields()};
};

class LabServiceLog : public ::testing::Test {
  protected:
    void SetUp() override {
        database = freshDatabase();
        writer = std::make_unique<LabConnection>(addressOf(connectionOf(database, "lab_writer")));
        a.lab = b.lab = connectionOf(database, "lab_writer");
    }

    ServiceEvents lab() { return labEvents(*writer, std::nullopt); }

    // The lab's history of event n: "operation old new".
    std::vector<std::string> history(int n) {
        const PgResult result = writer->exec(
            ("SELECT operation || ' ' || coalesce(old_note, '-') || ' ' || coalesce(new_note, '-')"
             " FROM varnello.service_history WHERE amplifier = " +
             std::to_string(n) + " ORDER BY id")
                .c_str());
        std::vector<std::string> lines;
        for (int row = 0; row < PQntuples(result.get()); ++row)
            lines.emplace_back(PQgetvalue(result.get(), row, 0));
        return lines;
    }

    testing_support::ScratchFolder scratch{"varnello-events"};
    std::string database;
    std::unique_ptr<LabConnection> writer;
    Pc a{scratch.path() / "a"};
    Pc b{scratch.path() / "b"};
};

TEST_F(LabServiceLog, TwoPcsExchangeTheirEventsAndEndWithTheLabsLog) {
    a.add(1, "new board");
    a.add(2, "resistor swap");
    const cli::CliRun first = a.sync();
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_TRUE(contains(first.out,
                         " in full.\nService log: sent 2 added, 0 updated, 0 unchanged, 0 edited, "
                         "0 deleted; conflicts: 0.\nReceived: 0 added, 0 updated, 0 deleted.\n"))
        << first.out;

    // B starts from a pull into a file that does not exist yet, then adds its own event.
    const cli::CliRun pulled = b.command("pull");
    ASSERT_EQ(pulled.code, 0) << pulled.err;
    EXPECT_EQ(pulled.out, "2 events added, 0 updated, 0 unchanged.\n");
    b.add(3, "bake-out");
    const cli::CliRun second = b.sync();
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_FALSE(contains(second.out, "in full")) << second.out;
    EXPECT_TRUE(contains(second.out, "sent 1 added, 0 updated, 0 unchanged, 0 edited, 0 deleted"))
        << second.out;

    // A edits one event, B deletes another; each receives the other's change.
    a.setNote(1, "new board, recalibrated");
    b.remove(2);
    for (Pc* pc : {&a, &b, &a}) {
        const cli::CliRun synced = pc->sync();
        ASSERT_EQ(synced.code, 0) << synced.out << synced.err;
    }
    const ServiceEvents expected{{eventKey(1), "new board, recalibrated"},
                                 {eventKey(3), "bake-out"}};
    EXPECT_EQ(lab(), expected);
    EXPECT_EQ(a.events(), expected);
    EXPECT_EQ(b.events(), expected);
    EXPECT_EQ(a.log.recordCount(), 2u);
    EXPECT_EQ(b.log.recordCount(), 2u);

    // What each received is not sent back: nothing more to do either way.
    for (Pc* pc : {&a, &b}) {
        EXPECT_TRUE(contains(pc->sync().out,
                             "sent 0 added, 0 updated, 0 unchanged, 0 edited, 0 deleted; "
                             "conflicts: 0.\nReceived: 0 added, 0 updated, 0 deleted."));
    }
    EXPECT_EQ(history(1), (std::vector<std::string>{"INSERT - new board",
                                                    "UPDATE new board new board, recalibrated"}));
    EXPECT_EQ(history(2),
              (std::vector<std::string>{"INSERT - resistor swap", "DELETE resistor swap -"}));
}

TEST_F(LabServiceLog, AnEditAndADeleteOfOneEventConflictAndTheLabWins) {
    const struct {
        const char* what;
        bool editFirst;  // A's edit reaches the lab before B's delete
        std::string conflict;
        std::string rejected;
        ServiceEvents after;
    } cases[] = {
        {"edit, then delete", true,
         "Conflict: TRI 2024-03-01T10:00:00.000 amplifier 1 Board change: here deleted, in the "
         "lab 'cleaned' (changed by lab_writer at ",
         "REJECTED DELETE cleaned -", ServiceEvents{{eventKey(1), "cleaned"}}},
        {"delete, then edit", false,
         "Conflict: TRI 2024-03-01T10:00:00.000 amplifier 1 Board change: here 'cleaned', "
         "deleted in the lab (changed by lab_writer at ",
         "REJECTED UPDATE - cleaned", ServiceEvents{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writer->exec("DELETE FROM varnello.service_events");
        for (Pc* pc : {&a, &b}) {
            fs::remove(pc->file);
            fs::remove(eventBasePath(pc->file));
            pc->log.assign(RecordStore(serviceLogFields()));
        }
        a.add(1, "new board");
        ASSERT_EQ(a.sync().code, 0);
        ASSERT_EQ(b.sync().code, 0);

        a.setNote(1, "cleaned");
        b.remove(1);
        Pc& first = c.editFirst ? a : b;
        Pc& second = c.editFirst ? b : a;
        ASSERT_EQ(first.sync().code, 0);
        const cli::CliRun conflicted = second.sync();
        EXPECT_EQ(conflicted.code, 1) << conflicted.err;
        EXPECT_TRUE(contains(conflicted.out, "conflicts: 1.")) << conflicted.out;
        EXPECT_TRUE(contains(conflicted.out, c.conflict)) << conflicted.out;
        EXPECT_EQ(history(1).back(), c.rejected);
        EXPECT_EQ(lab(), c.after);
        EXPECT_EQ(second.events(), c.after);
        // Settled: the loser sends nothing more, the winner receives nothing.
        EXPECT_EQ(second.sync().code, 0);
        EXPECT_TRUE(contains(first.sync().out, "Received: 0 added, 0 updated, 0 deleted."));
        EXPECT_EQ(first.events(), c.after);
    }
}

TEST_F(LabServiceLog, AFirstSynchronisationMergesTheWholeLogIntoTheLab) {
    a.add(1, "new board");
    a.add(2, "old note");
    a.add(2, "later note");  // the same key twice: the last record wins, one is left
    a.log.append();          // no kind: stays here, unsent
    a.log.setString(0, "TRI");
    a.log.setInteger(1, 9);
    a.log.setDateTime(2, 45'000.0);
    a.log.post();
    a.save();
    // The lab already holds event 1 with another note: the log's note replaces it.
    RecordStore earlier =
        eventRecordStore({{eventKey(1), "lab note"}, {eventKey(3), std::nullopt}});
    EXPECT_EQ(mergeEventsIntoLab(*writer, earlier), (EventCounts{2, 0, 0}));

    const cli::CliRun full = a.sync();
    ASSERT_EQ(full.code, 0) << full.err;
    EXPECT_TRUE(contains(full.out,
                         " in full.\nService log: sent 1 added, 1 updated, 0 unchanged, "
                         "0 edited, 0 deleted; conflicts: 0.\nReceived: 1 added, 1 "
                         "updated, 1 deleted.\n"))
        << full.out;
    const ServiceEvents expected{
        {eventKey(1), "new board"}, {eventKey(2), "later note"}, {eventKey(3), std::nullopt}};
    EXPECT_EQ(lab(), expected);
    EXPECT_EQ(a.events(), expected);
    EXPECT_EQ(a.log.recordCount(), 4u);  // with the record without a kind
    EXPECT_EQ(history(1).back(), "UPDATE lab note new board");
    EXPECT_EQ(readEventBases(a.file).size(), 1u);
    EXPECT_EQ(mergeEventsIntoLab(*writer, eventRecordStore(expected)), (EventCounts{0, 0, 3}));
}

// A synchronisation of A stops while it saves what it received: before the file is written
// (the old file and its old base stand), or after it (the new file, its base not settled).
// Meanwhile B changes the event again. A's next synchronisation must send nothing back: no
// change, and no rejected one in the lab's history.
TEST_F(LabServiceLog, AStopWhileSavingNeverSendsTheLabsChangesBack) {
    struct Stop {};
    for (const bool fileWritten : {false, true}) {
        SCOPED_TRACE(fileWritten ? "file written" : "file not written");
        writer->exec("DELETE FROM varnello.service_events");
        for (Pc* pc : {&a, &b}) {
            fs::remove(pc->file);
            fs::remove(eventBasePath(pc->file));
            pc->log.assign(RecordStore(serviceLogFields()));
        }
        a.add(1, "new board");
        ASSERT_EQ(a.sync().code, 0);
        ASSERT_EQ(b.sync().code, 0);
        b.setNote(1, "second board");
        b.add(2, "bake-out");
        ASSERT_EQ(b.sync().code, 0);

        const EventSnapshot snapshot = snapshotEvents(a.log, loadEventBase(a.file, a.log));
        const EventsOutcome outcome = exchangeEvents(*writer, snapshot);
        EventBase next;
        applyEventsFromLab(a.log, snapshot, outcome, next);
        EXPECT_THROW(saveWithEventBase(a.log, a.file, next, snapshot.base,
                                       [&] {
                                           if (fileWritten) a.save();
                                           throw Stop();
                                       }),
                     Stop);

        b.setNote(1, "third board");
        ASSERT_EQ(b.sync().code, 0);
        const size_t changes = history(1).size() + history(2).size();
        a.files.load(a.log, a.file);
        const cli::CliRun again = a.sync();
        ASSERT_EQ(again.code, 0) << again.out << again.err;
        EXPECT_TRUE(contains(again.out,
                             "sent 0 added, 0 updated, 0 unchanged, 0 edited, 0 deleted; "
                             "conflicts: 0."))
            << again.out;
        EXPECT_EQ(history(1).size() + history(2).size(), changes);
        const ServiceEvents expected{{eventKey(1), "third board"}, {eventKey(2), "bake-out"}};
        EXPECT_EQ(lab(), expected);
        EXPECT_EQ(a.events(), expected);
    }
}

// A's edits of event 1 ("new board" in the lab and both logs) made while the lab answered,
// between the exchange and the apply, are kept and go with the next synchronisation; they
// start from what this PC had seen. "-" deletes the event.
TEST_F(LabServiceLog, EditsMadeWhileTheLabAnsweredGoWithTheNextSynchronisation) {
    const struct {
        const char* what;
        std::optional<std::string> labNote;  // B's note, in the lab before the exchange
        std::optional<std::string> sent;     // A's note, sent in the exchange
        std::vector<std::string> meanwhile;
        std::string conflicts;
        EventNote end;
    } cases[] = {
        {"a second edit after the first was sent",
         std::nullopt,
         "first",
         {"second"},
         "conflicts: 0.",
         "second"},
        {"an edit of an event the lab changed",
         "lab",
         std::nullopt,
         {"here"},
         "conflicts: 1.",
         "lab"},
        {"an edit undone", "lab", std::nullopt, {"here", "new board"}, "conflicts: 0.", "lab"},
        {"a delete of an event the lab changed",
         "lab",
         std::nullopt,
         {"-"},
         "conflicts: 1.",
         "lab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writer->exec("DELETE FROM varnello.service_events");
        for (Pc* pc : {&a, &b}) {
            fs::remove(pc->file);
            fs::remove(eventBasePath(pc->file));
            pc->log.assign(RecordStore(serviceLogFields()));
        }
        a.add(1, "new board");
        ASSERT_EQ(a.sync().code, 0);
        ASSERT_EQ(b.sync().code, 0);
        if (c.labNote) {
            b.setNote(1, *c.labNote);
            ASSERT_EQ(b.sync().code, 0);
        }
        if (c.sent) a.setNote(1, *c.sent);

        const EventSnapshot snapshot = snapshotEvents(a.log, loadEventBase(a.file, a.log));
        const EventsOutcome outcome = exchangeEvents(*writer, snapshot);
        for (const std::string& note : c.meanwhile) {
            if (note == "-") {
                a.remove(1);
            } else {
                a.setNote(1, note);
            }
        }
        EventBase next;
        applyEventsFromLab(a.log, snapshot, outcome, next);
        saveWithEventBase(a.log, a.file, next, snapshot.base, [&] { a.save(); });

        const cli::CliRun after = a.sync();
        EXPECT_TRUE(contains(after.out, c.conflicts)) << after.out;
        ASSERT_EQ(b.sync().code, 0);
        const ServiceEvents expected{{eventKey(1), c.end}};
        EXPECT_EQ(lab(), expected);
        EXPECT_EQ(a.events(), expected);
        EXPECT_EQ(b.events(), expected);
    }
}

}  // namespace
}  // namespace varnello::lab
