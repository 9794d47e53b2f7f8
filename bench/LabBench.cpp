// The lab database on a throwaway cluster of this machine (tests/lab/lab-cluster.sh): Add Data
// of a 9,000-row, 10-amplifier log (and of 9,000 records) into labs of 65,536 and 655,360
// records, to show the merge stays flat as the lab grows; the pull of all 655,360 records and
// of one instrument's 65,536 into a gain table; beside them the peer of the pull: psql's
// \copy of the same rows to a file, and the load of a table file of them. Then the
// synchronisation of a gain table of 655,360 records with a lab of the same records: with
// nothing to do, sending 10,000 edits, and receiving 10,000 changes another client made.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "common/DateTimeValue.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/packet/TableFiles.h"
#include "import/GainMerge.h"
#include "lab/LabConnection.h"
#include "lab/LabGain.h"
#include "lab/LabSchema.h"
#include "lab/LabSync.h"
#include "lab/SyncStand.h"
#include "support/ScratchFolder.h"

namespace varnello {
namespace {

constexpr int kInstrumentRecords = 65'536;
std::string clusterFolder;  // set by main
const testing_support::ScratchFolder& scratch() {
    static const testing_support::ScratchFolder folder("varnello-bench-lab");
    return folder;
}

std::string connectionOf(const std::string& database, const std::string& user = "varnello_admin") {
    return "host=" + clusterFolder + " port=5432 dbname=" + database + " user=" + user;
}

lab::LabAddress addressOf(const std::string& database) {
    lab::LabAddress address;
    address.connection = connectionOf(database);
    address.application = "varnello-bench";
    return address;
}

// `count` gain records of one instrument: a reading every 6 hours from `firstDay`, ten
// amplifiers each.
RecordStore gainRecords(const std::string& instrument, int count, int firstDay) {
    RecordStore records(gainDataFields());
    const RecordLayout& layout = records.layout();
    for (int i = 0; i < count; ++i) {
        std::byte* r = records.record(records.addVersion(RowState::kInserted));
        layout.setString(r, 0, instrument);
        layout.setMilliseconds(
            r, 1, firstDay * kMillisecondsPerDay + (i / 10) * (kMillisecondsPerDay / 4) + i % 10);
        layout.setInteger(r, 2, 1 + i % 10);
        layout.setFloat(r, 3, 0.98 + (i % 10) * 1e-3 + i * 1e-9);
        layout.setInteger(r, 4, 2 + i / 10);
    }
    return records;
}

std::string instrumentName(int i) {
    return "I0" + std::to_string(i);
}

// A lab database of `instruments` x 65,536 records, named after its size unless named.
std::string makeLab(int instruments, std::string name = {}) {
    if (name.empty()) name = "bench_" + std::to_string(instruments * kInstrumentRecords);
    {
        lab::LabConnection admin(addressOf("postgres"));
        admin.exec(("DROP DATABASE IF EXISTS " + name).c_str());
        admin.exec(("CREATE DATABASE " + name).c_str());
    }
    lab::LabConnection lab(addressOf(name));
    lab::initLabSchema(lab);
    for (int i = 0; i < instruments; ++i) {
        lab::mergeIntoLab(lab, gainRecords(instrumentName(i), kInstrumentRecords, 37'000),
                          {"fill.csv", 1}, {{instrumentName(i), std::nullopt}});
    }
    lab.exec("VACUUM ANALYZE");
    return name;
}

const std::string& lab65536() {
    static const std::string name = makeLab(1);
    return name;
}
const std::string& lab655360() {
    static const std::string name = makeLab(10);
    return name;
}

// Arguments: records of the lab, records merged (new keys of instrument I00, long after the
// lab's last reading). Each run's records are taken out again, and their room vacuumed,
// outside the timing.
void BM_MergeIntoLab(benchmark::State& state) {
    const std::string& database = state.range(0) == 655'360 ? lab655360() : lab65536();
    const RecordStore records =
        gainRecords("I00", static_cast<int>(state.range(1)), 73'051);  // from 2100-01-01
    lab::LabConnection lab(addressOf(database));
    GainMergeCounts counts;
    for (auto _ : state) {
        counts = lab::mergeIntoLab(lab, records, {"merge.csv", 1}, {{"I00", std::nullopt}});
        state.PauseTiming();
        lab.exec("DELETE FROM varnello.gain_records WHERE gain_time >= '2100-01-01'");
        lab.exec("VACUUM varnello.gain_records");
        state.ResumeTiming();
    }
    if (counts.added != records.versionCount()) state.SkipWithError("not every record was added");
    state.counters["records"] = static_cast<double>(records.versionCount());
}
BENCHMARK(BM_MergeIntoLab)
    ->Args({65'536, 9'000})
    ->Args({655'360, 9'000})
    ->Args({65'536, 90'000})
    ->Args({655'360, 90'000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// varnello-cli lab pull into an absent file, the writing aside: the records read from the lab
// and merged into an empty gain table.
void pullInto(benchmark::State& state, const std::optional<std::string>& instrument) {
    lab::LabConnection lab(addressOf(lab655360()));
    size_t rows = 0;
    for (auto _ : state) {
        Table gain("cdsGainData", gainDataFields());
        gain.assign(RecordStore(gainDataFields()));
        const RecordStore pulled = lab::pullLabGain(lab, instrument);
        mergeGainRows(pulled, gain);
        rows = gain.recordCount();
    }
    state.counters["records"] = static_cast<double>(rows);
}

void BM_PullAll(benchmark::State& state) {
    pullInto(state, std::nullopt);
}
BENCHMARK(BM_PullAll)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PullOneInstrument(benchmark::State& state) {
    pullInto(state, "I03");
}
BENCHMARK(BM_PullOneInstrument)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: psql's \copy of the same rows, in the same order, to a CSV file (a process of its
// own, as an operator would run it) ...
void BM_PsqlCopyAll(benchmark::State& state) {
    const std::string command =
        "psql -X -q -h " + clusterFolder + " -U varnello_admin -d " + lab655360() +
        " -c \"\\copy (SELECT machine_id, gain_time, amplifier, gain_value, source_row FROM "
        "varnello.gain_records ORDER BY machine_id, gain_time, amplifier) TO '" +
        (scratch() / "peer.csv").string() + "' WITH (FORMAT csv)\"";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("psql failed");
    }
}
BENCHMARK(BM_PsqlCopyAll)->Unit(benchmark::kMillisecond)->UseRealTime();

// ... plus our load of a table file of those rows.
void BM_TableLoadAll(benchmark::State& state) {
    const auto file = scratch() / "GainData.xml";
    TableFiles files;
    {
        lab::LabConnection lab(addressOf(lab655360()));
        Table gain("cdsGainData", gainDataFields());
        gain.assign(RecordStore(gainDataFields()));
        mergeGainRows(lab::pullLabGain(lab, std::nullopt), gain);
        files.write(gain, file);
    }
    size_t rows = 0;
    for (auto _ : state) {
        Table gain("cdsGainData", gainDataFields());
        gain.assign(files.read(file, gainDataFields()));
        rows = gain.recordCount();
    }
    state.counters["records"] = static_cast<double>(rows);
}
BENCHMARK(BM_TableLoadAll)->Unit(benchmark::kMillisecond)->UseRealTime();

// A gain table of 655,360 records standing current with a lab of its own holding the same
// records, as a pull of the whole lab leaves them, on a connection made once; and a writer of
// that lab, another client.
constexpr size_t kSyncRecords = 655'360;
constexpr size_t kSyncChanges = 10'000;
constexpr size_t kSyncSpacing = 65;  // every 65th record changes: 10,000 spread over the table

struct SyncBench {
    explicit SyncBench(const std::string& database)
        : connection(addressOf(database)), writer([&] {
              lab::LabAddress address;
              address.connection = connectionOf(database, "lab_writer");
              address.password = "lab_writer-secret";
              address.application = "varnello-bench-writer";
              return address;
          }()) {
        lab::LabTransaction transaction(connection,
                                        "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        stand.labId = lab::labIdentity(connection);
        stand.tableId = lab::newSyncIdentity();
        stand.received = lab::latestLabChange(connection);
        const RecordStore pulled = lab::pullLabGain(connection, std::nullopt);
        transaction.commit();
        gain.assign(RecordStore(gainDataFields()));
        mergeGainRows(pulled, gain);
        stand.settled = static_cast<uint32_t>(gain.store().changeLog().size());
        stand.addFromLab(stand.settled, stand.settled, gain.store());
    }

    lab::LabConnection connection;
    lab::LabConnection writer;
    Table gain{"cdsGainData", gainDataFields()};
    lab::SyncStand stand;
};

SyncBench& syncBench() {
    static SyncBench bench(makeLab(10, "bench_sync"));
    return bench;
}

// One synchronisation of the table through the library: its snapshot, the exchange with the
// lab and what the lab sent applied to it. The write of the table file and of its stand file
// that varnello-cli lab sync adds is not part of it.
lab::SyncReport synchronise(SyncBench& bench) {
    const lab::SyncSnapshot snapshot = lab::snapshotForSync(bench.gain, bench.stand);
    const lab::SyncOutcome outcome = lab::exchangeWithLab(bench.connection, snapshot);
    lab::SyncReport report;
    report.full = snapshot.full;
    report.sent = outcome.sent;
    report.received = lab::applyFromLab(bench.gain, snapshot, outcome, bench.stand);
    return report;
}

size_t sentCount(const lab::SyncSent& sent) {
    return sent.added + sent.updated + sent.unchanged + sent.edited + sent.deleted +
           sent.conflicts.size();
}
size_t receivedCount(const lab::SyncReceived& received) {
    return received.added + received.updated + received.deleted + received.heldBack;
}

// The table and the lab already agree: nothing is sent, nothing received.
void BM_SyncNothingToDo(benchmark::State& state) {
    SyncBench& bench = syncBench();
    lab::SyncReport report;
    for (auto _ : state)
        report = synchronise(bench);
    if (bench.gain.recordCount() != kSyncRecords) state.SkipWithError("the table is not whole");
    if (report.full || sentCount(report.sent) != 0 || receivedCount(report.received) != 0)
        state.SkipWithError("the synchronisation had something to do");
    state.counters["records"] = static_cast<double>(bench.gain.recordCount());
}
BENCHMARK(BM_SyncNothingToDo)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10,000 new values edited into the table (moveTo, edit, setFloat, post) outside the timing,
// then the synchronisation that sends them. Each run edits the same records again, so each
// sends 10,000 new values; the lab's history of them comes back and changes nothing.
void BM_SyncSendEdits(benchmark::State& state) {
    SyncBench& bench = syncBench();
    lab::SyncReport report;
    bool allSent = true;
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < kSyncChanges; ++i) {
            bench.gain.moveTo(i * kSyncSpacing);
            bench.gain.edit();
            bench.gain.setFloat(3, bench.gain.asFloat(3) + 1e-3);
            bench.gain.post();
        }
        state.ResumeTiming();
        report = synchronise(bench);
        allSent = allSent && report.sent.edited == kSyncChanges &&
                  sentCount(report.sent) == kSyncChanges && report.received.updated == 0;
    }
    if (!allSent) state.SkipWithError("the edits were not sent as edits, or came back");
    state.counters["records"] = static_cast<double>(bench.gain.recordCount());
}
BENCHMARK(BM_SyncSendEdits)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Another client changes 10,000 records of the lab (every 65th in key order, none of those the
// edits above change) with one UPDATE outside the timing; then the synchronisation that
// receives them. The new values are ones the table file holds as they are.
constexpr const char* kOthersChange =
    "UPDATE varnello.gain_records g"
    " SET gain_value = (round(g.gain_value::numeric, 9) + 0.001)::double precision"
    " FROM (SELECT machine_id, gain_time, amplifier FROM (SELECT machine_id, gain_time,"
    "  amplifier, row_number() OVER (ORDER BY machine_id, gain_time, amplifier) AS n"
    "  FROM varnello.gain_records) k WHERE n % 65 = 33 ORDER BY n LIMIT 10000) k"
    " WHERE g.machine_id = k.machine_id AND g.gain_time = k.gain_time"
    " AND g.amplifier = k.amplifier";

void BM_SyncReceiveChanges(benchmark::State& state) {
    SyncBench& bench = syncBench();
    lab::SyncReport report;
    bool allReceived = true;
    for (auto _ : state) {
        state.PauseTiming();
        const lab::PgResult changed = bench.writer.exec(kOthersChange);
        allReceived = allReceived && std::string_view(PQcmdTuples(changed.get())) == "10000";
        state.ResumeTiming();
        report = synchronise(bench);
        allReceived = allReceived && report.received.updated == kSyncChanges &&
                      receivedCount(report.received) == kSyncChanges && sentCount(report.sent) == 0;
    }
    if (!allReceived) state.SkipWithError("the lab's changes were not received as updates");
    state.counters["records"] = static_cast<double>(bench.gain.recordCount());
}
BENCHMARK(BM_SyncReceiveChanges)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace varnello

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const std::string state = (varnello::scratch() / "cluster.state").string();
    const std::string script = VARNELLO_LAB_CLUSTER_SCRIPT;
    if (std::system((script + " start " + state).c_str()) != 0) return 1;
    std::ifstream in(state);
    std::getline(in, varnello::clusterFolder);
    int code = 0;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        code = 1;
    }
    benchmark::Shutdown();
    std::system((script + " stop " + state).c_str());
    return code;
}
