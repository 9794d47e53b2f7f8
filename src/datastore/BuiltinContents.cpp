/*
 * Builds the records each table holds when it has no file: ten fixed column definitions, and a
 * gain sample from a seeded generator that gives the same values on every run. sampleReadings
 * makes the timestamps and per-amplifier gains in integer millionths. builtinGainData and
 * builtinGainDataGraph both call it, so the graph table repeats the amplifier-8 values of the full
 * sample. Each record is added through addInserted.
 */
#include "datastore/BuiltinContents.h"

#include <algorithm>
#include <array>
#include <string>

#include "common/DateTimeValue.h"
#include "datastore/Schemas.h"

namespace varnello {

namespace {

// Marks the new version as inserted in its row state and logs an insert numbered v + 1.
uint32_t addInserted(RecordStore& store) {
    const uint32_t v = store.addVersion(RowState::kInserted);
    store.changeLog().push_back({v + 1, 0, ChangeKind::kInsert});
    return v;
}

constexpr int kReadings = 65;
constexpr int kAmplifiers = 10;
constexpr int64_t kLowestGainMicro = 973'109;
constexpr int64_t kHighestGainMicro = 1'005'016;

// A small deterministic generator, so the sample is the same on every machine forever.
struct Lcg {
    uint32_t state;
    // Uses bits 8 and up, since the low bits of a power-of-two-modulus generator repeat quickly;
    // the result lies in lo..hi inclusive.
    int32_t next(int32_t lo, int32_t hi) {
        state = state * 1664525u + 1013904223u;
        return lo + static_cast<int32_t>((state >> 8) % static_cast<uint32_t>(hi - lo + 1));
    }
};

struct Reading {
    int64_t ms;
    std::array<int64_t, kAmplifiers> gainMicro;
};

// 65 calibrations about two weeks apart from 19 February 2002 00:00:00 to 22 July 2004
// 14:24:40. Each amplifier drifts slowly from its own starting gain, with small
// calibration-to-calibration scatter; the whole sample is then scaled onto the gain range
// 0.973109 to 1.005016 so that both bounds occur.
std::array<Reading, kReadings> sampleReadings() {
    constexpr int64_t kSecondsPerDay = 86'400;
    const int64_t first = daysFromCivil(2002, 2, 19) * kSecondsPerDay;
    const int64_t last =
        daysFromCivil(2004, 7, 22) * kSecondsPerDay + int64_t{14 * 3600 + 24 * 60 + 40};
    constexpr std::array<int64_t, kAmplifiers> kStart = {996'200, 988'400,  1'001'300, 992'700,
                                                         985'900, 998'800,  994'100,   990'600,
                                                         987'300, 1'000'500};
    constexpr std::array<int64_t, kAmplifiers> kDriftPerReading = {-61, 37,  -22, 44, -83,
                                                                   12,  -41, 26,  57, -17};
    Lcg random{20020219u};
    std::array<int64_t, kAmplifiers> walk{};
    std::array<Reading, kReadings> readings{};
    for (int k = 0; k < kReadings; ++k) {
        // Times are spaced evenly from first to last; only interior readings are jittered, so both
        // ends stay exact.
        int64_t seconds = first + (last - first) * k / (kReadings - 1);
        if (k > 0 && k < kReadings - 1)
            seconds += random.next(-2 * 86'400, 2 * 86'400);  // up to two days either way
        readings[k].ms = seconds * 1000;
        for (int a = 0; a < kAmplifiers; ++a) {
            // Each reading draws its jitter and then ten walk steps in this order; changing the
            // order changes every later value.
            walk[a] += random.next(-45, 45);
            readings[k].gainMicro[a] = kStart[a] + kDriftPerReading[a] * k + walk[a];
        }
    }
    int64_t lo = readings[0].gainMicro[0], hi = lo;
    for (const Reading& r : readings) {
        for (int64_t g : r.gainMicro) {
            lo = std::min(lo, g);
            hi = std::max(hi, g);
        }
    }
    for (Reading& r : readings) {
        for (int64_t& g : r.gainMicro) {
            const int64_t span = hi - lo;
            // Linear map of lo..hi onto the gain range, rounded by adding half the span: lo maps
            // to 973109 and hi to 973109 + 31907 = 1005016.
            g = kLowestGainMicro +
                ((g - lo) * (kHighestGainMicro - kLowestGainMicro) + span / 2) / span;
        }
    }
    return readings;
}

double gainFromMicro(int64_t micro) {
    // 973109 millionths becomes 0.973109.
    return static_cast<double>(micro) / 1e6;
}

}  // namespace

RecordStore builtinLogDetails() {
    RecordStore store(logDetailsFields());
    const RecordLayout& layout = store.layout();
    // Record i holds "Triton", the letter 'C' + i and the integers 3 + i and 1 + i: "C", 3, 1 up
    // to "L", 12, 10.
    for (int i = 0; i < 10; ++i) {
        const uint32_t v = addInserted(store);
        layout.setString(store.record(v), 0, "Triton");
        layout.setString(store.record(v), 1, std::string(1, static_cast<char>('C' + i)));
        layout.setInteger(store.record(v), 2, 3 + i);
        layout.setInteger(store.record(v), 3, 1 + i);
    }
    return store;
}

RecordStore builtinGainData() {
    RecordStore store(gainDataFields());
    // 65 readings by 10 amplifiers make 650 records, ordered by reading and then by amplifier.
    store.reserve(size_t{kReadings} * kAmplifiers);
    const RecordLayout& layout = store.layout();
    const auto readings = sampleReadings();
    for (int k = 0; k < kReadings; ++k) {
        for (int a = 0; a < kAmplifiers; ++a) {
            const uint32_t v = addInserted(store);
            std::byte* record = store.record(v);
            layout.setString(record, 0, "TRI");
            layout.setMilliseconds(record, 1, readings[k].ms);
            layout.setInteger(record, 2, a + 1);
            layout.setFloat(record, 3, gainFromMicro(readings[k].gainMicro[a]));
            // Field 4 runs from 2 to 66, one per reading; the graph table stores the same numbers.
            layout.setInteger(record, 4, k + 2);
        }
    }
    return store;
}

RecordStore builtinGainDataGraph() {
    constexpr int kGraphAmplifier = 8;
    RecordStore store(gainDataGraphFields());
    const RecordLayout& layout = store.layout();
    const auto readings = sampleReadings();
    for (int k = 0; k < kReadings; ++k) {
        const uint32_t v = addInserted(store);
        std::byte* record = store.record(v);
        layout.setMilliseconds(record, 0, readings[k].ms);
        // Amplifier 8 is the eighth gain, index 7.
        layout.setFloat(record, 1, gainFromMicro(readings[k].gainMicro[kGraphAmplifier - 1]));
        layout.setInteger(record, 2, k + 2);
    }
    return store;
}

RecordStore builtinMassSpecs() {
    return RecordStore(massSpecsFields());
}

RecordStore builtinServiceLog() {
    return RecordStore(serviceLogFields());
}

}  // namespace varnello
