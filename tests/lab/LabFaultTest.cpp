// A merge broken off half-way leaves the lab exactly as before it: the client killed while
// it sends its records, the server stopped at once while it writes them.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "common/DateTimeValue.h"
#include "datastore/Schemas.h"
#include "lab/LabGain.h"
#include "lab/LabTestCluster.h"

namespace varnello::lab {
namespace {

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
    try {
        LabConnection refused(addressOf(connectionOf(database, "lab_writer")));
        ADD_FAILURE() << "connected to a stopped server";
    } catch (const LabError& error) {
        EXPECT_TRUE(std::string(error.what())
                        .starts_with("Could not connect to the lab database " + database + " on " +
                                     clusterFolder()))
            << error.what();
    }
    cluster("resume");
    EXPECT_EQ(labCounts(database), before);
}

}  // namespace
}  // namespace varnello::lab
