// Sixteen clients merging overlapping random logs of two instruments into one lab at once, for
// a bounded time: no key lost, none doubled, every value from a committed merge.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <tuple>

#include "common/DateTimeValue.h"
#include "datastore/Schemas.h"
#include "lab/LabGain.h"
#include "lab/LabTestCluster.h"

namespace varnello::lab {
namespace {

using namespace testing;
using Key = std::tuple<std::string, int64_t, int32_t>;

// Two instruments, 150 days and 10 amplifiers give a space of 3,000 keys. The clients' ranges of
// up to 40 days overlap often.
constexpr int kClients = 16;
constexpr int kDays = 150;
constexpr int kAmplifiers = 10;

TEST(LabLoad, ConcurrentMergesKeepEveryKeyOnceWithACommittedValue) {
    const std::string database = freshDatabase();
    std::mutex mutex;
    // Each merge's number is also the float value it writes. Any value found in the lab therefore
    // names the merge that wrote it.
    std::map<int64_t, std::set<Key>> committed;  // merge number (its value) -> its keys
    std::atomic<int64_t> nextMerge{1};
    // Summed over all merges, this must equal the number of distinct keys: a key is counted as
    // added once, however many merges carry it.
    std::atomic<size_t> added{0};
    std::atomic<int> failures{0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);

    std::vector<std::thread> clients;
    for (int client = 0; client < kClients; ++client) {
        clients.emplace_back([&, client] {
            try {
                // Each client gets its own fixed seed, so runs differ between clients but repeat
                // across test runs.
                std::mt19937 random(static_cast<unsigned>(client) * 7919u + 1);
                LabConnection connection(addressOf(connectionOf(database, "lab_writer")));
                while (std::chrono::steady_clock::now() < until) {
                    const std::string instrument = random() % 2 ? "L1" : "L2";
                    // The atomic increment gives every merge a distinct number before it starts.
                    const int64_t merge = nextMerge++;
                    RecordStore records(gainDataFields());
                    const RecordLayout& layout = records.layout();
                    std::set<Key> keys;
                    const int first = static_cast<int>(random() % kDays);
                    const int days = 1 + static_cast<int>(random() % 40);
                    // The range is cut at the last day, so a start near the end gives fewer days.
                    for (int day = first; day < std::min(first + days, kDays); ++day) {
                        for (int amplifier = 1; amplifier <= kAmplifiers; ++amplifier) {
                            // About one amplifier in four is skipped, so overlapping merges still
                            // hold different key sets.
                            if (random() % 4 == 0) continue;
                            std::byte* r = records.record(records.addVersion(RowState::kInserted));
                            // 36,000,123 ms after midnight puts every event at 10:00:00.123 of its
                            // day.
                            const int64_t ms = (45'000 + day) * kMillisecondsPerDay + 36'000'123;
                            layout.setString(r, 0, instrument);
                            layout.setMilliseconds(r, 1, ms);
                            layout.setInteger(r, 2, amplifier);
                            // Merge numbers stay far below 2^53, so the double holds them exactly
                            // and converts back without loss.
                            layout.setFloat(r, 3, static_cast<double>(merge));
                            layout.setInteger(r, 4, day + 2);
                            keys.emplace(instrument, ms, amplifier);
                        }
                    }
                    const GainMergeCounts counts =
                        mergeIntoLab(connection, records, {"load.csv", 1}, {{instrument, {}}});
                    added += counts.added;
                    // A merge is recorded only after mergeIntoLab returns. A merge that throws
                    // leaves no entry and counts as a failure instead.
                    const std::lock_guard lock(mutex);
                    committed[merge] = std::move(keys);
                }
            } catch (const std::exception& error) {
                ++failures;
                ADD_FAILURE() << "client " << client << ": " << error.what();
            }
        });
    }
    for (std::thread& client : clients)
        client.join();
    ASSERT_EQ(failures, 0);
    // More committed merges than clients shows that the clients merged repeatedly while the others
    // ran.
    ASSERT_GT(committed.size(), static_cast<size_t>(kClients));

    std::set<Key> union_;
    for (const auto& [merge, keys] : committed)
        union_.insert(keys.begin(), keys.end());
    LabConnection reader(addressOf(connectionOf(database, "lab_reader")));
    const RecordStore lab = pullLabGain(reader, std::nullopt);
    const RecordLayout& layout = lab.layout();
    std::set<Key> labKeys;
    // Every lab row must have a unique key. Its value must name a committed merge, and that merge
    // must have written this key.
    for (uint32_t v = 0; v < lab.versionCount(); ++v) {
        const std::byte* r = lab.record(v);
        const Key key{std::string(layout.getString(r, 0)), layout.getMilliseconds(r, 1),
                      layout.getInteger(r, 2)};
        EXPECT_TRUE(labKeys.insert(key).second) << "a key twice";
        const auto merge = committed.find(static_cast<int64_t>(layout.getFloat(r, 3)));
        ASSERT_NE(merge, committed.end()) << "a value of no committed merge";
        EXPECT_TRUE(merge->second.contains(key)) << "a value of a merge without that key";
    }
    // Equal sets mean no key was lost and none appeared that no committed merge wrote.
    EXPECT_EQ(labKeys, union_);
    EXPECT_EQ(added.load(), union_.size());

    // Counting all inserts and the distinct keys among them checks that the history logged each
    // key's insert exactly once.
    const PgResult inserts = reader.exec(
        "SELECT count(*), count(DISTINCT (machine_id, gain_time, amplifier)) "
        "FROM varnello.gain_history WHERE operation = 'INSERT'");
    EXPECT_EQ(std::stoul(PQgetvalue(inserts.get(), 0, 0)), union_.size());
    EXPECT_EQ(std::stoul(PQgetvalue(inserts.get(), 0, 1)), union_.size());
}

}  // namespace
}  // namespace varnello::lab
