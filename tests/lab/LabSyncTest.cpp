// Two PCs, each with a gain table file of its own, synchronising with one lab through
// `varnello-cli lab sync`: edits, deletes and key changes travel, a change to a record that
// changed meanwhile is a conflict the lab keeps in its history, and what came from the lab is
// never sent back.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/CliTestSupport.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/packet/TableFiles.h"
#include "lab/LabGain.h"
#include "lab/LabSync.h"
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

constexpr int kRecords = 20;  // two readings of ten amplifiers

// The date-time of reading `reading` (0 or 1) as the lab's SQL text.
std::string labTime(int reading) {
    return reading == 0 ? "'2009-07-06'" : "'2009-07-07'";
}

// A PC: a gain table file of its own and the table loaded from it.
struct Pc {
    explicit Pc(const fs::path& folder) : file(folder / "GainData.xml") {
        fs::create_directories(folder);
    }
    cli::CliRun pull() {
        cli::CliRun result = run({"lab", "pull", file.string(), "--lab", lab});
        if (result.code != 0) return result;
        load();
        return result;
    }
    cli::CliRun sync() {
        cli::CliRun result = run({"lab", "sync", file.string(), "--lab", lab});
        load();
        return result;
    }
    void load() { files.load(gain, file); }
    void save() { files.write(gain, file); }
    // The position of the record of one reading and amplifier, or -1.
    int find(int reading, int amplifier) {
        for (size_t p = 0; p < gain.recordCount(); ++p) {
            gain.moveTo(p);
            if (gain.asInteger(2) == amplifier &&
                gain.asMilliseconds(1) == (40'000 + reading) * kMillisecondsPerDay)
                return static_cast<int>(p);
        }
        return -1;
    }
    std::optional<double> value(int reading, int amplifier) {
        const int p = find(reading, amplifier);
        if (p < 0) return std::nullopt;
        gain.moveTo(static_cast<size_t>(p));
        return gain.asFloat(3);
    }
    void edit(int reading, int amplifier, size_t field, double value) {
        gain.moveTo(static_cast<size_t>(find(reading, amplifier)));
        gain.edit();
        if (field == 1) {
            gain.setDateTime(1, DateTimeValue{value});
        } else if (field == 2) {
            gain.setInteger(2, static_cast<int32_t>(value));
        } else {
            gain.setFloat(3, value);
        }
        gain.post();
        save();
    }
    void remove(int reading, int amplifier) {
        gain.moveTo(static_cast<size_t>(find(reading, amplifier)));
        gain.deleteRecord();
        save();
    }

    fs::path file;
    std::string lab;
    TableFiles files;
    Table gain{"cdsGainData", gainDataFields()};
};

class LabSync : public ::testing::Test {
  protected:
    void SetUp() override {
        database = freshDatabase();
        writer = std::make_unique<LabConnection>(addressOf(connectionOf(database, "lab_writer")));
        a.lab = b.lab = connectionOf(database, "lab_writer");
        mergeIntoLab(*writer, gainRecords("TRI", kRecords), {}, {{"TRI", std::nullopt}});
        for (Pc* pc : {&a, &b}) {
            const cli::CliRun pulled = pc->pull();
            ASSERT_EQ(pulled.code, 0) << pulled.err;
        }
    }

    std::optional<double> labValue(int reading, int amplifier) {
        const PgResult result = writer->exec(
            ("SELECT gain_value FROM varnello.gain_records WHERE gain_time = " + labTime(reading) +
             " AND amplifier = " + std::to_string(amplifier))
                .c_str());
        if (PQntuples(result.get()) == 0) return std::nullopt;
        return std::strtod(PQgetvalue(result.get(), 0, 0), nullptr);
    }

    // The lab's history of one record after the merge that made it: "operation old new".
    std::vector<std::string> history(int reading, int amplifier) {
        const PgResult result = writer->exec(
            ("SELECT operation || ' ' || coalesce(old_value::text, '-') || ' ' ||"
             " coalesce(new_value::text, '-') FROM varnello.gain_history WHERE gain_time = " +
             labTime(reading) + " AND amplifier = " + std::to_string(amplifier) + " AND id > " +
             std::to_string(kRecords) + " ORDER BY id")
                .c_str());
        std::vector<std::string> lines;
        for (int row = 0; row < PQntuples(result.get()); ++row)
            lines.emplace_back(PQgetvalue(result.get(), row, 0));
        return lines;
    }

    testing_support::ScratchFolder scratch{"varnello-sync"};
    std::string database;
    std::unique_ptr<LabConnection> writer;
    Pc a{scratch.path() / "a"};
    Pc b{scratch.path() / "b"};
};

TEST_F(LabSync, WhatOnePcChangesTheOtherReceivesAndNothingComesBack) {
    // Freshly pulled: nothing to send either way.
    const cli::CliRun idle = a.sync();
    ASSERT_EQ(idle.code, 0) << idle.err;
    EXPECT_TRUE(contains(idle.out,
                         "Sent: 0 added, 0 updated, 0 unchanged, 0 edited, 0 deleted; "
                         "conflicts: 0.\nReceived: 0 added, 0 updated, 0 deleted.\n"))
        << idle.out;

    a.edit(0, 1, 3, 2.5);
    a.remove(0, 2);
    a.edit(0, 3, 2, 11);  // amplifier 3 becomes 11: a delete and an insert
    a.gain.append();
    a.gain.setString(0, "TRI");
    a.gain.setDateTime(1, DateTimeValue{40'002.5});
    a.gain.setInteger(2, 1);
    a.gain.setFloat(3, 0.75);
    a.gain.post();
    a.save();
    const cli::CliRun sent = a.sync();
    ASSERT_EQ(sent.code, 0) << sent.err;
    EXPECT_TRUE(contains(sent.out,
                         "Sent: 2 added, 0 updated, 0 unchanged, 1 edited, 2 deleted; "
                         "conflicts: 0."))
        << sent.out;
    EXPECT_EQ(labValue(0, 1), 2.5);
    EXPECT_EQ(labValue(0, 2), std::nullopt);
    EXPECT_EQ(labValue(0, 3), std::nullopt);
    EXPECT_EQ(labValue(0, 11), valueAsStored(1.0 + 2e-9));

    const cli::CliRun received = b.sync();
    ASSERT_EQ(received.code, 0) << received.err;
    EXPECT_TRUE(contains(received.out, "Received: 2 added, 1 updated, 2 deleted.")) << received.out;
    EXPECT_EQ(b.value(0, 1), 2.5);
    EXPECT_EQ(b.find(0, 2), -1);
    EXPECT_EQ(b.find(0, 3), -1);
    EXPECT_NE(b.find(0, 11), -1);
    EXPECT_EQ(run({"dump-table", a.file.string()}).out.size(),
              run({"dump-table", b.file.string()}).out.size());

    // What B received is not sent back, and A's next synchronisation finds nothing new.
    EXPECT_TRUE(
        contains(b.sync().out, "Sent: 0 added, 0 updated, 0 unchanged, 0 edited, 0 deleted"));
    EXPECT_TRUE(contains(a.sync().out, "Received: 0 added, 0 updated, 0 deleted."));
    EXPECT_EQ(history(0, 1), std::vector<std::string>{"UPDATE 1 2.5"});
    EXPECT_EQ(history(0, 2), std::vector<std::string>{"DELETE 1.000000001 -"});
}

TEST_F(LabSync, AChangeToARecordChangedMeanwhileIsAConflictTheLabKeeps) {
    a.edit(0, 1, 3, 2.5);  // both edit one record
    b.edit(0, 1, 3, 3.5);
    a.remove(0, 2);  // A deletes two; B edits one of them
    a.remove(0, 4);
    b.edit(0, 2, 3, 4.5);
    b.remove(1, 5);  // B deletes one that A edits
    a.edit(1, 5, 3, 5.5);
    ASSERT_EQ(a.sync().code, 0);

    const cli::CliRun second = b.sync();
    EXPECT_EQ(second.code, 1);
    EXPECT_TRUE(contains(second.out, "0 edited, 0 deleted; conflicts: 3.")) << second.out;
    EXPECT_TRUE(contains(second.out,
                         "Conflict: TRI 2009-07-06T00:00:00.000 amplifier 1: here 3.5, in the lab "
                         "2.5 (changed by lab_writer at "))
        << second.out;
    EXPECT_TRUE(contains(second.out,
                         "Conflict: TRI 2009-07-06T00:00:00.000 amplifier 2: here 4.5, deleted in "
                         "the lab (changed by lab_writer at "));
    EXPECT_TRUE(contains(second.out,
                         "Conflict: TRI 2009-07-07T00:00:00.000 amplifier 5: here deleted, in the "
                         "lab 5.5 (changed by lab_writer at "));
    // The lab's values stand, and B holds them now; A's delete of the record B left alone went.
    EXPECT_EQ(labValue(0, 1), 2.5);
    EXPECT_EQ(b.value(0, 1), 2.5);
    EXPECT_EQ(b.find(0, 2), -1);
    EXPECT_EQ(b.find(0, 4), -1);
    EXPECT_EQ(b.value(1, 5), 5.5);
    EXPECT_EQ(history(0, 1), (std::vector<std::string>{"UPDATE 1 2.5", "REJECTED UPDATE 2.5 3.5"}));
    EXPECT_EQ(history(0, 2),
              (std::vector<std::string>{"DELETE 1.000000001 -", "REJECTED UPDATE - 4.5"}));
    EXPECT_EQ(history(1, 5).back(), "REJECTED DELETE 5.5 -");

    // Settled: neither has anything left to send or receive.
    const cli::CliRun again = b.sync();
    EXPECT_EQ(again.code, 0);
    EXPECT_TRUE(contains(again.out,
                         "0 edited, 0 deleted; conflicts: 0.\nReceived: 0 added, 0 "
                         "updated, 0 deleted."))
        << again.out;
    a.sync();
    EXPECT_EQ(run({"dump-table", a.file.string()}).out.size(),
              run({"dump-table", b.file.string()}).out.size());
}

TEST_F(LabSync, AReplacedTableSynchronisesInFullAndLosesNothing) {
    b.edit(0, 1, 3, 2.5);
    ASSERT_EQ(b.sync().code, 0);
    // A's table is replaced by a file without a change log: a record the lab holds with
    // another value (the lab's stands) and one it lacks (it is added).
    RecordStore base = gainRecords("TRI", 2);
    base.setRowState(0, 0);
    base.setRowState(1, 0);
    base.layout().setInteger(base.record(1), 2, 12);
    Table replaced("cdsGainData", gainDataFields());
    replaced.assign(std::move(base));
    a.files.write(replaced, a.file);
    forgetStands(a.file);
    const cli::CliRun full = a.sync();
    ASSERT_EQ(full.code, 0) << full.err;
    EXPECT_TRUE(contains(full.out, " in full.\nSent: 1 added, 0 updated, 1 unchanged")) << full.out;
    EXPECT_EQ(a.gain.recordCount(), static_cast<size_t>(kRecords + 1));
    EXPECT_EQ(a.value(0, 1), 2.5);
    EXPECT_EQ(labValue(0, 12), valueAsStored(1.0 + 1e-9));
}

TEST_F(LabSync, ADamagedStandFileIsNamed) {
    std::ofstream(standFilePath(a.file)) << "something else\n";
    const cli::CliRun damaged = a.sync();
    EXPECT_EQ(damaged.code, 1);
    EXPECT_TRUE(contains(damaged.err, "The synchronisation record " +
                                          standFilePath(a.file).string() + " cannot be read"))
        << damaged.err;
}

}  // namespace
}  // namespace varnello::lab
