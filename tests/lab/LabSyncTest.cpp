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

}  // namespace
}  // namespace varnello::lab
