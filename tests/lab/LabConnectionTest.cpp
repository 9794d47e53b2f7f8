// The connection's limits: a server that never answers, a cancel while connecting or while
// merging, and the bounded retries of a transaction.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/DateTimeValue.h"
#include "datastore/Schemas.h"
#include "lab/LabGain.h"
#include "lab/LabTestCluster.h"
#include "support/ScratchFolder.h"

namespace varnello::lab {
namespace {

using namespace testing;
using Clock = std::chrono::steady_clock;

// A Unix socket where a server would listen, that takes connections and never answers.
class SilentServer {
  public:
    // Binds a stream Unix socket in `folder` under the file name a PostgreSQL server on port 5432
    // uses, and listens with a queue of four; it never accepts, so a client's connect succeeds but
    // its first message gets no reply. Throws if bind or listen fails.
    explicit SilentServer(const std::filesystem::path& folder) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (folder / ".s.PGSQL.5432").string();
        // `address` was zero-filled, so copying at most one byte less than the buffer keeps the
        // path terminated; a longer path is cut short.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 4) != 0)
            throw std::runtime_error("cannot listen on " + path);
    }
    ~SilentServer() { ::close(fd_); }

  private:
    int fd_;
};

// With a one-second timeout the connection must fail with a message naming the database, the
// socket folder and port, and the wait.
TEST(LabConnection, GivesUpOnASilentServerAfterItsTimeout) {
    testing_support::ScratchFolder folder{"varnello-silent"};
    SilentServer server(folder.path());
    LabAddress address = addressOf("host=" + folder.path().string() + " dbname=gains user=x");
    address.timeout = std::chrono::seconds(1);
    const auto start = Clock::now();
    try {
        LabConnection connection(address);
        FAIL() << "connected to a silent server";
    } catch (const LabError& error) {
        EXPECT_STREQ(error.what(), ("Could not connect to the lab database gains on " +
                                    folder.path().string() + ":5432: no answer within 1 s")
                                       .c_str());
    }
    // Five seconds leaves slack over the one-second timeout while still catching a wait that
    // ignores it.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));

    // A cancel ends the wait at once.
    address.timeout = std::chrono::seconds(60);
    // The timeout is now sixty seconds and the cancel comes after 200 ms, so finishing under five
    // seconds shows the cancel, not the timeout, ended the wait.
    LabCancel cancel;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel.request();
    });
    const auto cancelStart = Clock::now();
    EXPECT_THROW(LabConnection(address, &cancel), LabCancelled);
    canceller.join();
    EXPECT_LT(Clock::now() - cancelStart, std::chrono::seconds(5));
}

// Ten AAA records are merged first; the 200,000-record BBB merge is cancelled from its first
// progress call, and the reader must still see only the ten records and one instrument.
TEST(LabConnection, ACancelledMergeLeavesTheLabAsItWas) {
    const std::string database = freshDatabase();
    LabConnection writer(addressOf(connectionOf(database, "lab_writer")));
    mergeIntoLab(writer, gainRecords("AAA", 10), {"a.csv", 1}, {{"AAA", "first"}});

    LabCancel cancel;
    LabConnection cancelled(addressOf(connectionOf(database, "lab_writer")), &cancel);
    bool requested = false;
    EXPECT_THROW(mergeIntoLab(cancelled, gainRecords("BBB", 200'000), {"b.csv", 1}, {{"BBB", {}}},
                              [&](size_t, size_t) {
                                  // `requested` keeps later progress calls from requesting again,
                                  // and shows the callback ran at least once.
                                  if (!requested) cancel.request();
                                  requested = true;
                              }),
                 LabCancelled);
    EXPECT_TRUE(requested);
    LabConnection reader(addressOf(connectionOf(database, "lab_reader")));
    EXPECT_EQ(pullLabGain(reader, std::nullopt).versionCount(), 10u);
    EXPECT_EQ(pullLabInstruments(reader).records.versionCount(), 1u);
}

TEST(LabConnection, ACancelAfterTheShieldChangesNothing) {
    const std::string database = freshDatabase();
    LabCancel cancel;
    LabConnection connection(addressOf(connectionOf(database, "lab_reader")), &cancel);
    // Once shielded, a later request is not recorded, and the pull on the fresh, empty database
    // still returns its zero records.
    connection.shieldFromCancel();
    cancel.request();
    EXPECT_FALSE(cancel.requested());
    EXPECT_EQ(pullLabGain(connection, std::nullopt).versionCount(), 0u);
}

// Deadlock and serialization codes are run again: failing twice then succeeding gives three runs,
// always failing gives kMostTries runs. A permission error is thrown after its single run.
TEST(LabRetries, RunTransientFailuresAgainABoundedNumberOfTimes) {
    int runs = 0;
    withRetries([&] {
        if (++runs < 3) throw LabError("deadlock", "40P01");
    });
    EXPECT_EQ(runs, 3);

    runs = 0;
    EXPECT_THROW(withRetries([&] {
                     ++runs;
                     throw LabError("serialization failure", "40001");
                 }),
                 LabError);
    EXPECT_EQ(runs, kMostTries);

    runs = 0;
    EXPECT_THROW(withRetries([&] {
                     ++runs;
                     throw LabError("permission denied", "42501");
                 }),
                 LabError);
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace varnello::lab
