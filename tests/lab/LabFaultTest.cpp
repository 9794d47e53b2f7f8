// A merge broken off half-way leaves the lab exactly as before it: the client killed while
// it sends its records, the server stopped at once while it writes them. A synchronisation
// loses nothing and sends nothing twice: an edit made while the server is down goes once it is
// back, and a synchronisation killed at any moment is made good by the next one.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>

#include "common/DateTimeValue.h"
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
using namespace testing;

void cluster(const char* command) {
    const std::string line =
        std::string(VARNELLO_LAB_CLUSTER_SCRIPT) + " " + command + " " + VARNELLO_LAB_CLUSTER_STATE;
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

// The lab as a reader sees it: gain records, history entries.
std::pair<size_t, size_t> labCounts(const std::string& database) {
    LabConnection reader(addressOf(connectionOf(database, "lab_reader")));
    const PgResult history = reader.exec("SELECT count(*) FROM varnello.gain_history");
    return {pullLabGain(reader, std::nullopt).versionCount(),
            std::stoul(PQgetvalue(history.get(), 0, 0))};
}

// A file's bytes; empty when it is absent.
std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string numberText(const std::optional<double>& value) {
    if (!value) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", *value);
    return text;
}

// A change as the lab's history keeps it: "operation instrument date-time amplifier value".
std::string change(const std::string& operation, const std::string& instrument, int64_t ms,
                   int32_t amplifier, const std::optional<double>& value) {
    return operation + ' ' + instrument + ' ' + formatIsoMilliseconds(ms) + ' ' +
           std::to_string(amplifier) + ' ' + numberText(value);
}

// The lab's history after change `after`, sorted.
std::vector<std::string> historySince(LabConnection& connection, int64_t after) {
    const std::array<std::optional<std::string>, 1> since{std::to_string(after)};
    const PgResult result = connection.exec(
        "SELECT operation, machine_id, to_char(gain_time, 'YYYY-MM-DD\"T\"HH24:MI:SS.MS'),"
        " amplifier, new_value FROM varnello.gain_history WHERE id > $1::bigint",
        since);
    std::vector<std::string> lines;
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        std::optional<double> value;
        if (!PQgetisnull(result.get(), row, 4))
            value = std::strtod(PQgetvalue(result.get(), row, 4), nullptr);
        lines.push_back(std::string(PQgetvalue(result.get(), row, 0)) + ' ' +
                        PQgetvalue(result.get(), row, 1) + ' ' + PQgetvalue(result.get(), row, 2) +
                        ' ' + PQgetvalue(result.get(), row, 3) + ' ' + numberText(value));
    }
    std::ranges::sort(lines);
    return lines;
}

// Records as "instrument date-time amplifier value" lines, sorted.
std::vector<std::string> recordLines(const RecordStore& store,
                                     const std::vector<uint32_t>& versions) {
    const RecordLayout& layout = store.layout();
    std::vector<std::string> lines;
    for (const uint32_t v : versions) {
        const std::byte* r = store.record(v);
        lines.push_back(std::string(layout.getString(r, 0)) + ' ' +
                        formatIsoMilliseconds(layout.getMilliseconds(r, 1)) + ' ' +
                        std::to_string(layout.getInteger(r, 2)) + ' ' +
                        numberText(layout.isNull(r, 3)
                                       ? std::nullopt
                                       : std::optional(valueAsStored(layout.getFloat(r, 3)))));
    }
    std::ranges::sort(lines);
    return lines;
}

std::vector<std::string> labRecordLines(LabConnection& connection) {
    const RecordStore lab = pullLabGain(connection, std::nullopt);
    std::vector<uint32_t> versions(lab.versionCount());
    for (uint32_t v = 0; v < versions.size(); ++v)
        versions[v] = v;
    return recordLines(lab, versions);
}

int64_t dayMs(int day) {
    return (40'000 + int64_t{day}) * kMillisecondsPerDay;
}

// A PC's gain table file and the table loaded from it afresh, as a program started anew reads
// it; or, given a connection, a new file pulled from the lab (a full synchronisation of an
// empty table).
struct GainFile {
    GainFile(const fs::path& path, LabConnection* pullFrom) : file(path) {
        if (pullFrom == nullptr) {
            files.load(gain, file);
        } else {
            gain.assign(RecordStore(gainDataFields()));
            sync(*pullFrom);
        }
    }
    SyncReport sync(LabConnection& connection) {
        return synchroniseTableFile(connection, gain, file, [&] { files.write(gain, file); });
    }
    std::vector<std::string> lines() const { return recordLines(gain.store(), gain.order()); }
    // Makes the record of a date-time and amplifier current.
    void moveTo(int64_t ms, int32_t amplifier) {
        for (size_t p = 0; p < gain.recordCount(); ++p) {
            gain.moveTo(p);
            if (gain.asMilliseconds(1) == ms && gain.asInteger(2) == amplifier) return;
        }
        throw std::runtime_error("no record of " + formatIsoMilliseconds(ms));
    }

    fs::path file;
    TableFiles files;
    Table gain{"cdsGainData", gainDataFields()};
};

// The test clusters commit without waiting for the disk: a checkpoint keeps what was
// committed through an immediate stop.
void keepCommitted() {
    LabConnection admin(addressOf(connectionOf("postgres", "varnello_admin")));
    admin.exec("CHECKPOINT");
}

// What one list of lines holds more often than another, as "missing" or "unexpected" lines.
std::vector<std::string> unlike(std::vector<std::string> actual, std::vector<std::string> wanted) {
    std::ranges::sort(actual);
    std::ranges::sort(wanted);
    std::vector<std::string> lines;
    std::ranges::set_difference(wanted, actual, std::back_inserter(lines));
    for (std::string& line : lines)
        line = "missing: " + line;
    const size_t missing = lines.size();
    std::ranges::set_difference(actual, wanted, std::back_inserter(lines));
    for (size_t i = missing; i < lines.size(); ++i)
        lines[i] = "unexpected: " + lines[i];
    return lines;
}

unsigned seedOfRun() {
    if (const char* text = std::getenv("VARNELLO_LAB_SEED")) return std::stoul(text);
    return 20261214;  // a fixed run by default; the moments of the kills still vary
}

// A stopped server: connecting fails at once with a clear message, not a hang.
void expectNoConnection(const std::string& database) {
    try {
        LabConnection refused(addressOf(connectionOf(database, "lab_writer")));
        ADD_FAILURE() << "connected to a stopped server";
    } catch (const LabError& error) {
        EXPECT_TRUE(std::string(error.what())
                        .starts_with("Could not connect to the lab database " + database + " on " +
                                     clusterFolder()))
            << error.what();
    }
}

class LabFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        database = freshDatabase();
        LabConnection writer(addressOf(connectionOf(database, "lab_writer")));
        mergeIntoLab(writer, gainRecords("OLD", 50), {"old.csv", 1}, {{"OLD", {}}});
        before = labCounts(database);
        ASSERT_EQ(before, std::make_pair(size_t{50}, size_t{50}));
    }
    std::string database;
    std::pair<size_t, size_t> before;
};

TEST_F(LabFaults, AClientKilledWhileCopyingLeavesTheLabAsItWas) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The client: sends its first piece of COPY data, says so, and waits to be killed.
        try {
            LabConnection writer(addressOf(connectionOf(database, "lab_writer")));
            mergeIntoLab(writer, gainRecords("NEW", 300'000), {"new.csv", 1}, {{"NEW", {}}},
                         [&](size_t, size_t) {
                             const char byte = 1;
                             if (write(ready[1], &byte, 1) == 1) pause();
                         });
        } catch (...) {
        }
        _exit(3);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    EXPECT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(labCounts(database), before);
    // The lab takes the same records afterwards: nothing of the killed merge holds it up.
    LabConnection writer(addressOf(connectionOf(database, "lab_writer")));
    EXPECT_EQ(mergeIntoLab(writer, gainRecords("NEW", 100), {"new.csv", 1}, {{"NEW", {}}}).added,
              100u);
}

TEST_F(LabFaults, AServerStoppedWhileWritingLeavesTheLabAsItWas) {
    {
        // Writing each record takes a while, so that the server is stopped half-way.
        LabConnection admin(addressOf(connectionOf(database, "varnello_admin")));
        admin.exec(
            "CREATE FUNCTION varnello.slowly() RETURNS trigger LANGUAGE plpgsql AS "
            "$$ BEGIN PERFORM pg_sleep(0.0005); RETURN NEW; END $$;"
            "CREATE TRIGGER slowly BEFORE INSERT ON varnello.gain_records "
            "FOR EACH ROW EXECUTE FUNCTION varnello.slowly()");
    }
    std::atomic<bool> halted{false};
    std::thread watcher([&] {
        LabConnection admin(addressOf(connectionOf(database, "varnello_admin")));
        for (int i = 0; i < 2000; ++i) {
            const PgResult writing = admin.exec(
                "SELECT count(*) FROM pg_stat_activity WHERE state = 'active'"
                " AND query LIKE 'WITH merged%'");
            if (std::string_view(PQgetvalue(writing.get(), 0, 0)) != "0") break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cluster("halt");
        halted = true;
    });
    LabConnection writer(addressOf(connectionOf(database, "lab_writer")));
    try {
        mergeIntoLab(writer, gainRecords("NEW", 20'000), {"new.csv", 1}, {{"NEW", {}}});
        ADD_FAILURE() << "the merge outlived the server";
    } catch (const LabError& error) {
        EXPECT_TRUE(std::string(error.what())
                        .starts_with("Lost the connection to the lab database " + database +
                                     " on " + clusterFolder()))
            << error.what();
        EXPECT_TRUE(
            std::string(error.what()).ends_with("Nothing of the unfinished operation was kept."));
    }
    watcher.join();
    ASSERT_TRUE(halted);

    // While the server is down: a clear message, not a hang.
    expectNoConnection(database);
    cluster("resume");
    EXPECT_EQ(labCounts(database), before);
}

TEST_F(LabFaults, AnEditMadeWhileTheServerIsDownIsSentOnceItIsBack) {
    testing_support::ScratchFolder scratch("varnello-offline");
    const fs::path file = scratch / "GainData.xml";
    LabConnection connection(addressOf(connectionOf(database, "lab_writer")));
    GainFile a(file, &connection);
    ASSERT_EQ(a.gain.recordCount(), 50u);
    const int64_t pulled = latestLabChange(connection);
    const std::string tableBytes = bytesOf(file);
    const std::string standBytes = bytesOf(standFilePath(file));
    ASSERT_FALSE(standBytes.empty());

    keepCommitted();
    cluster("halt");
    a.moveTo(dayMs(0), 8);
    a.gain.edit();
    a.gain.setFloat(3, 7.25);
    a.gain.post();
    const size_t logSize = a.gain.store().changeLog().size();
    // Synchronising fails, over a connection made before the server stopped or a new one, and
    // changes nothing here.
    try {
        a.sync(connection);
        ADD_FAILURE() << "synchronised with a stopped server";
    } catch (const LabError& error) {
        const std::string message = error.what();
        EXPECT_TRUE(message.starts_with("Lost the connection to the lab database " + database +
                                        " on " + clusterFolder()))
            << message;
    }
    expectNoConnection(database);
    EXPECT_EQ(bytesOf(file), tableBytes);
    EXPECT_EQ(bytesOf(standFilePath(file)), standBytes);
    EXPECT_EQ(a.gain.store().changeLog().size(), logSize);
    a.moveTo(dayMs(0), 8);
    EXPECT_EQ(a.gain.asFloat(3), 7.25);
    a.files.write(a.gain, file);

    // The program starts anew, and so does the server.
    GainFile restarted(file, nullptr);
    cluster("resume");
    LabConnection back(addressOf(connectionOf(database, "lab_writer")));
    const SyncReport report = restarted.sync(back);
    EXPECT_FALSE(report.full);
    EXPECT_EQ(report.sent.edited, 1u);
    EXPECT_TRUE(report.sent.conflicts.empty());
    const std::vector<std::string> once{change("UPDATE", "OLD", dayMs(0), 8, 7.25)};
    EXPECT_EQ(historySince(back, pulled), once);
    EXPECT_EQ(restarted.sync(back).sent.edited, 0u);
    EXPECT_EQ(historySince(back, pulled), once);
    EXPECT_EQ(restarted.lines(), labRecordLines(back));
}

// When a round's synchronisation is killed.
enum class KillMoment { AfterADelay, OnceTheLabHasCommitted, OnceTheTableFileIsWritten };

// Each round PC B changes records in the lab, and PC A, started anew, edits records of its own
// and synchronises its table file in a child process that is killed: after a random delay, as
// soon as its changes are committed in the lab, or once it has written the table file but not
// yet its stand file. A normal synchronisation afterwards leaves every change in the lab's
// history exactly once, and the table holding the lab's records.
TEST_F(LabFaults, ASynchronisationKilledAtAnyMomentSendsEachChangeOnce) {
    const unsigned seed = seedOfRun();
    std::cout << "LabFaults seed " << seed << " (VARNELLO_LAB_SEED=" << seed << " replays it)\n";
    RecordProperty("seed", std::to_string(seed));
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    testing_support::ScratchFolder scratch("varnello-killed");
    const fs::path file = scratch / "GainData.xml";
    const std::string address = connectionOf(database, "lab_writer");
    LabConnection writer(addressOf(address));
    LabConnection watcher(addressOf(connectionOf(database, "varnello_admin")));
    { GainFile pulled(file, &writer); }
    const int64_t start = latestLabChange(writer);
    std::vector<std::string> expected;  // the history that the changes of both PCs make

    // A's edits each take a record of amplifiers 1 to 7 that no edit took before; B changes
    // all of its records, of amplifiers 8 to 10, each round.
    std::vector<std::pair<int, int32_t>> fresh;  // day, amplifier
    for (int day = 0; day < 5; ++day) {
        for (int32_t amplifier = 1; amplifier <= 7; ++amplifier)
            fresh.emplace_back(day, amplifier);
    }
    std::shuffle(fresh.begin(), fresh.end(), random);
    std::vector<std::pair<int64_t, int32_t>> others{{dayMs(0), 8}, {dayMs(0), 9}, {dayMs(0), 10}};
    int values = 0;
    const auto newValue = [&] { return 100 + ++values / 4.0; };

    constexpr int kRounds = 15;
    int killed = 0, committedWithoutStand = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        RecordStore changes(gainDataFields());
        const RecordLayout& layout = changes.layout();
        const bool adds = round % 3 == 0;  // a record of B's every third round
        if (adds) others.emplace_back(dayMs(30 + round), 10);
        for (size_t i = 0; i < others.size(); ++i) {
            const auto [ms, amplifier] = others[i];
            const double value = newValue();
            std::byte* r = changes.record(changes.addVersion(RowState::kInserted));
            layout.setString(r, 0, "OLD");
            layout.setMilliseconds(r, 1, ms);
            layout.setInteger(r, 2, amplifier);
            layout.setFloat(r, 3, value);
            layout.setInteger(r, 4, 1);
            const bool added = adds && i + 1 == others.size();
            expected.push_back(change(added ? "INSERT" : "UPDATE", "OLD", ms, amplifier, value));
        }
        mergeIntoLab(writer, changes, {"b.csv", 1}, {{"OLD", {}}});

        {
            GainFile a(file, nullptr);
            const int edits = 1 + static_cast<int>(random() % 2);
            for (int i = 0; i < edits; ++i) {
                const auto [day, amplifier] = fresh.back();
                fresh.pop_back();
                a.moveTo(dayMs(day), amplifier);
                const double value = valueAsStored(a.gain.asFloat(3));
                const int64_t elsewhere = dayMs(10 + 2 * round + i);
                switch (random() % 4) {
                    case 0: {
                        const double edited = newValue();
                        a.gain.edit();
                        a.gain.setFloat(3, edited);
                        a.gain.post();
                        expected.push_back(change("UPDATE", "OLD", dayMs(day), amplifier, edited));
                        break;
                    }
                    case 1:
                        a.gain.deleteRecord();
                        expected.push_back(
                            change("DELETE", "OLD", dayMs(day), amplifier, std::nullopt));
                        break;
                    case 2:
                        a.gain.edit();
                        a.gain.setDateTime(1, fromMilliseconds(elsewhere));
                        a.gain.post();
                        expected.push_back(
                            change("DELETE", "OLD", dayMs(day), amplifier, std::nullopt));
                        expected.push_back(change("INSERT", "OLD", elsewhere, amplifier, value));
                        break;
                    default: {
                        const double appended = newValue();
                        a.gain.append();
                        a.gain.setString(0, "OLD");
                        a.gain.setDateTime(1, fromMilliseconds(elsewhere));
                        a.gain.setInteger(2, 1);
                        a.gain.setFloat(3, appended);
                        a.gain.post();
                        expected.push_back(change("INSERT", "OLD", elsewhere, 1, appended));
                        break;
                    }
                }
            }
            a.files.write(a.gain, file);
        }

        const KillMoment moment = static_cast<KillMoment>(round % 3);
        const int64_t committedBefore = latestLabChange(watcher);
        const std::string standBefore = bytesOf(standFilePath(file));
        int written[2];
        ASSERT_EQ(pipe(written), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(written[0]);
            int code = 0;
            try {
                GainFile a(file, nullptr);
                LabConnection connection(addressOf(address));
                synchroniseTableFile(connection, a.gain, file, [&] {
                    a.files.write(a.gain, file);
                    const char byte = 1;
                    if (moment == KillMoment::OnceTheTableFileIsWritten &&
                        write(written[1], &byte, 1) == 1)
                        pause();
                });
            } catch (...) {
                code = 3;
            }
            _exit(code);
        }
        close(written[1]);
        int status = 0;
        bool reaped = false;
        if (moment == KillMoment::AfterADelay) {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 40'000));
        } else if (moment == KillMoment::OnceTheLabHasCommitted) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (latestLabChange(watcher) == committedBefore &&
                   std::chrono::steady_clock::now() < deadline) {
                if (waitpid(child, &status, WNOHANG) == child) {
                    reaped = true;
                    break;
                }
            }
        } else {
            char byte = 0;
            EXPECT_EQ(read(written[0], &byte, 1), 1) << "the child wrote no table file";
        }
        if (!reaped) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        close(written[0]);
        if (WIFSIGNALED(status)) {
            ++killed;
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's synchronisation failed";
        }
        if (latestLabChange(watcher) > committedBefore &&
            bytesOf(standFilePath(file)) == standBefore)
            ++committedWithoutStand;
    }

    GainFile a(file, nullptr);
    EXPECT_TRUE(a.sync(writer).sent.conflicts.empty());
    a.sync(writer);
    EXPECT_EQ(unlike(historySince(writer, start), expected), std::vector<std::string>{});
    EXPECT_EQ(unlike(a.lines(), labRecordLines(writer)), std::vector<std::string>{});
    EXPECT_GT(killed, kRounds / 2);
    EXPECT_GE(committedWithoutStand, kRounds / 3);
    std::cout << "LabFaults: " << killed << " of " << kRounds << " synchronisations killed, "
              << committedWithoutStand << " after the lab committed and before the stand file "
              << "was written\n";
}

}  // namespace
}  // namespace varnello::lab
