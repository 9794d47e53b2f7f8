// Reads and writes GainData.xml of workload W (65,536 readings x 10 amplifiers = 655,360
// records, as an import leaves them: row state 4 and a change log), and in the same run times
// pugixml's bare parse and its parse + walk + convert of the same file into the same records.
// The read and the bare parse run on 1/4, 1/2 and all of W, to show that their cost is linear.
// Each read also reports the peak memory of one run in a forked child (peak_MB: the child's
// VmHWM; extra_MB: what the run added to the memory the child started with).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <string>

#include "GainWorkload.h"
#include "common/DateTimeValue.h"
#include "common/Error.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/packet/PacketValues.h"
#include "datastore/packet/TableFiles.h"
#include "datastore/packet/XmlPacketWriter.h"

namespace varnello {
namespace {

using workload::kRecords;

std::filesystem::path benchFolder() {
    static const std::filesystem::path folder = [] {
        auto f =
            std::filesystem::temp_directory_path() / ("varnello-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

// GainData.xml of the first `readings` readings of W (all of W by default), written once.
const std::filesystem::path& gainFile(int readings = workload::kReadings) {
    static std::map<int, std::filesystem::path> files;
    auto [at, added] = files.try_emplace(readings);
    if (added) {
        at->second = benchFolder() / ("GainData-" + std::to_string(readings) + ".xml");
        Table table("cdsGainData", gainDataFields());
        workload::fillGainTable(table, readings);
        TableFiles().write(table, at->second);
    }
    return at->second;
}

double fileBytes(int readings = workload::kReadings) {
    return static_cast<double>(std::filesystem::file_size(gainFile(readings)));
}

// The readings of W that a run over `quarters` quarters of W (1, 2 or 4) covers.
int readingsOf(int64_t quarters) {
    return static_cast<int>(workload::kReadings * quarters / 4);
}

long statusKilobytes(const char* key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
    }
    return 0;
}

// Runs `work` once in a child process and reports its peak resident memory.
template <typename Work>
void reportPeakMemory(benchmark::State& state, Work work) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const pid_t child = fork();
    if (child == 0) {
        const long start = statusKilobytes("VmRSS:");
        work();
        const long result[2] = {statusKilobytes("VmHWM:"), start};
        (void)!write(fds[1], result, sizeof result);
        _exit(0);
    }
    long result[2] = {0, 0};
    (void)!read(fds[0], result, sizeof result);
    waitpid(child, nullptr, 0);
    close(fds[0]);
    close(fds[1]);
    state.counters["peak_MB"] = static_cast<double>(result[0]) / 1024;
    state.counters["extra_MB"] = static_cast<double>(result[0] - result[1]) / 1024;
}

// --- this program's reader and writer ------------------------------------------------

void BM_ReadGainXml(benchmark::State& state) {
    TableFiles files;
    const int readings = readingsOf(state.range(0));
    const auto path = gainFile(readings);
    for (auto _ : state) {
        Table table("cdsGainData", gainDataFields());
        files.load(table, path);
        benchmark::DoNotOptimize(table.recordCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileBytes(readings)));
    state.counters["records"] = readings * workload::kAmplifiers;
    reportPeakMemory(state, [&] {
        Table table("cdsGainData", gainDataFields());
        files.load(table, path);
        if (table.recordCount() != static_cast<size_t>(readings) * workload::kAmplifiers) {
            std::abort();
        }
    });
}

// The writer alone, into a sink that drops the bytes.
void BM_WriteGainXml(benchmark::State& state) {
    struct NullSink : ByteSink {
        void write(std::string_view bytes) override { benchmark::DoNotOptimize(bytes.data()); }
    } sink;
    Table table("cdsGainData", gainDataFields());
    TableFiles().load(table, gainFile());
    for (auto _ : state)
        writeXmlPacket(table, sink, '.');
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileBytes()));
}

// Write to file as the program does: a temporary file flushed to the disk, then renamed.
void BM_WriteGainXmlFile(benchmark::State& state) {
    TableFiles files;
    Table table("cdsGainData", gainDataFields());
    files.load(table, gainFile());
    const auto path = benchFolder() / "written.xml";
    for (auto _ : state)
        files.write(table, path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileBytes()));
}

// --- pugixml on the same file ---------------------------------------------------------

void pugixmlParse(pugi::xml_document& doc, int readings = workload::kReadings) {
    if (!doc.load_file(gainFile(readings).c_str())) throw Error("pugixml failed");
}

void BM_PugixmlParse(benchmark::State& state) {
    const int readings = readingsOf(state.range(0));
    for (auto _ : state) {
        pugi::xml_document doc;
        pugixmlParse(doc, readings);
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileBytes(readings)));
    state.counters["records"] = readings * workload::kAmplifiers;
    reportPeakMemory(state, [readings] {
        pugi::xml_document doc;
        pugixmlParse(doc, readings);
    });
}

// Parses with pugixml, then walks the document and converts every value into the records a
// table holds, by the same value rules as this program's reader.
RecordStore pugixmlParseWalkConvert() {
    pugi::xml_document doc;
    pugixmlParse(doc);
    const pugi::xml_node packet = doc.child("DATAPACKET");
    const pugi::xml_node metadata = packet.child("METADATA");
    FieldList fields;
    for (const pugi::xml_node field : metadata.child("FIELDS").children("FIELD")) {
        const FieldTypeWord* type = findFieldTypeWord(field.attribute("fieldtype").value());
        FieldDef def{field.attribute("attrname").value(), FieldType::String, 0, false, ""};
        if (type != nullptr && type->type) def.type = *type->type;
        if (def.type == FieldType::String) def.size = field.attribute("WIDTH").as_int();
        fields.push_back(def);
    }
    RecordStore store(fields);
    std::vector<uint32_t> numbers;
    const char* p = metadata.child("PARAMS").attribute("CHANGE_LOG").value();
    for (const char* end = p + std::strlen(p); p < end;) {
        uint32_t n = 0;
        p = std::from_chars(p, end, n).ptr + 1;
        numbers.push_back(n);
    }
    for (size_t k = 0; k + 2 < numbers.size(); k += 3)
        store.changeLog().push_back({numbers[k], numbers[k + 1], numbers[k + 2]});

    const RecordLayout& layout = store.layout();
    for (const pugi::xml_node row : packet.child("ROWDATA").children()) {
        if (std::strncmp(row.name(), "ROW", 3) != 0) continue;
        const uint32_t v = store.addVersion(0);
        std::byte* record = store.record(v);
        for (const pugi::xml_attribute a : row.attributes()) {
            const std::string_view name = a.name();
            const std::string_view value = a.value();
            if (name == "RowState") {
                store.setRowState(v, static_cast<uint8_t>(parseIntegerText(value).value_or(0)));
                continue;
            }
            for (size_t f = 0; f < fields.size(); ++f) {
                if (fields[f].name != name) continue;
                switch (fields[f].type) {
                    case FieldType::String:
                        layout.setString(record, f, value);
                        break;
                    case FieldType::Integer:
                        if (auto x = parseIntegerText(value)) layout.setInteger(record, f, *x);
                        break;
                    case FieldType::Float:
                        if (auto x = parseFloatText(value)) layout.setFloat(record, f, *x);
                        break;
                    case FieldType::DateTime:
                        if (auto x = parseDateTimeText(value))
                            layout.setMilliseconds(record, f, *x);
                        break;
                }
                break;
            }
        }
    }
    return store;
}

void BM_PugixmlParseWalkConvert(benchmark::State& state) {
    for (auto _ : state) {
        Table table("cdsGainData", gainDataFields());
        table.assign(pugixmlParseWalkConvert());
        benchmark::DoNotOptimize(table.recordCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileBytes()));
    reportPeakMemory(state, [] {
        Table table("cdsGainData", gainDataFields());
        table.assign(pugixmlParseWalkConvert());
        if (table.recordCount() != static_cast<size_t>(kRecords)) std::abort();
    });
}

// Our read and pugixml's bare parse alternate, so that both see the same state of the machine.
BENCHMARK(BM_ReadGainXml)
    ->Unit(benchmark::kMillisecond)
    ->Arg(4)
    ->Repetitions(5)
    ->DisplayAggregatesOnly();
BENCHMARK(BM_PugixmlParse)
    ->Unit(benchmark::kMillisecond)
    ->Arg(4)
    ->Repetitions(5)
    ->DisplayAggregatesOnly();
BENCHMARK(BM_ReadGainXml)
    ->Unit(benchmark::kMillisecond)
    ->Arg(1)
    ->Arg(2)
    ->Repetitions(5)
    ->DisplayAggregatesOnly();
BENCHMARK(BM_PugixmlParse)
    ->Unit(benchmark::kMillisecond)
    ->Arg(1)
    ->Arg(2)
    ->Repetitions(5)
    ->DisplayAggregatesOnly();
BENCHMARK(BM_PugixmlParseWalkConvert)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly();
BENCHMARK(BM_WriteGainXml)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly();
BENCHMARK(BM_WriteGainXmlFile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->DisplayAggregatesOnly();

}  // namespace
}  // namespace varnello

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    varnello::gainFile();  // written before the first timing
    benchmark::AddCustomContext("GainData.xml bytes",
                                std::to_string(static_cast<long long>(varnello::fileBytes())));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(varnello::benchFolder());
    return 0;
}
