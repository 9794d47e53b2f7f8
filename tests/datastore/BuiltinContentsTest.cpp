/*
 * Tests the record stores built by the builtin functions. In each store every version is inserted
 * and logged in order. The log-details store maps the letters C to L onto amplifiers 1 to 10. The
 * gain store holds 65 timed readings from ten amplifiers whose gains drift slowly, and the graph
 * store repeats amplifier 8's share of them. The instrument store is empty.
 */
#include "datastore/BuiltinContents.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/DateTimeValue.h"

namespace varnello {
namespace {

// Requires one change-log entry per version, in version order, each built as LogEntry{v + 1, 0,
// 4}, with every row in the inserted state.
void expectAllInserted(const RecordStore& store) {
    ASSERT_EQ(store.changeLog().size(), store.versionCount());
    for (uint32_t v = 0; v < store.versionCount(); ++v) {
        EXPECT_EQ(store.rowState(v), RowState::kInserted);
        EXPECT_EQ(store.changeLog()[v], (LogEntry{v + 1, 0, 4}));
    }
}

TEST(BuiltinContents, ColumnDefinitionsMapCToLOntoAmplifiers1To10) {
    const RecordStore store = builtinLogDetails();
    ASSERT_EQ(store.versionCount(), 10u);
    expectAllInserted(store);
    const RecordLayout& l = store.layout();
    for (uint32_t v = 0; v < 10; ++v) {
        EXPECT_EQ(l.getString(store.record(v), 0), "Triton");
        // Version v holds the letter 'C' + v, field 2 holds v + 3 and field 3 holds v + 1. So
        // version 0 is C on amplifier 1, and version 9 is L on amplifier 10.
        EXPECT_EQ(l.getString(store.record(v), 1), std::string(1, static_cast<char>('C' + v)));
        EXPECT_EQ(l.getInteger(store.record(v), 2), static_cast<int>(v) + 3);
        EXPECT_EQ(l.getInteger(store.record(v), 3), static_cast<int>(v) + 1);
    }
}

TEST(BuiltinContents, GainSampleHasTheDocumentedShape) {
    const RecordStore store = builtinGainData();
    ASSERT_EQ(store.versionCount(), 650u);
    expectAllInserted(store);
    const RecordLayout& l = store.layout();
    double lowest = 2, highest = 0;
    int64_t previousTime = INT64_MIN;
    for (uint32_t v = 0; v < 650; ++v) {
        const std::byte* r = store.record(v);
        // Records come in blocks of ten, one block per reading. For example, record 27 is reading
        // 2, amplifier 8, with field 4 equal to 4.
        const int reading = static_cast<int>(v / 10);
        EXPECT_EQ(l.getString(r, 0), "TRI");
        EXPECT_EQ(l.getInteger(r, 2), static_cast<int>(v % 10) + 1);
        EXPECT_EQ(l.getInteger(r, 4), reading + 2);
        const int64_t ms = l.getMilliseconds(r, 1);
        EXPECT_EQ(ms % 1000, 0) << "whole seconds";
        // The first record of each block must carry a strictly later time than the block before,
        // and the other nine records must share that time.
        if (v % 10 == 0) {
            EXPECT_GT(ms, previousTime);
            previousTime = ms;
        } else {
            EXPECT_EQ(ms, previousTime);
        }
        lowest = std::min(lowest, l.getFloat(r, 3));
        highest = std::max(highest, l.getFloat(r, 3));
    }
    EXPECT_EQ(formatIsoMilliseconds(l.getMilliseconds(store.record(0), 1)),
              "2002-02-19T00:00:00.000");
    EXPECT_EQ(formatIsoMilliseconds(l.getMilliseconds(store.record(649), 1)),
              "2004-07-22T14:24:40.000");
    // These compare exactly against the stored extremes of field 3.
    EXPECT_EQ(lowest, 0.973109);
    EXPECT_EQ(highest, 1.005016);
}

TEST(BuiltinContents, GainSampleDriftsSlowlyRatherThanJumping) {
    const RecordStore store = builtinGainData();
    const RecordLayout& l = store.layout();
    for (uint32_t v = 10; v < 650; ++v) {
        // Compares each record with the same amplifier's record one reading earlier, ten records
        // back.
        const double step = l.getFloat(store.record(v), 3) - l.getFloat(store.record(v - 10), 3);
        EXPECT_LT(std::abs(step), 0.002) << "record " << v + 1;
    }
}

TEST(BuiltinContents, GraphSampleEqualsTheAmplifier8Records) {
    const RecordStore gain = builtinGainData();
    const RecordStore graph = builtinGainDataGraph();
    ASSERT_EQ(graph.versionCount(), 65u);
    expectAllInserted(graph);
    for (uint32_t k = 0; k < 65; ++k) {
        const std::byte* g = graph.record(k);
        // Record k*10+7 is amplifier 8 of reading k, which is checked first. Its time, gain and
        // field 4 must equal graph record k's fields 0, 1 and 2.
        const std::byte* a = gain.record(k * 10 + 7);
        ASSERT_EQ(gain.layout().getInteger(a, 2), 8);
        EXPECT_EQ(graph.layout().getMilliseconds(g, 0), gain.layout().getMilliseconds(a, 1));
        EXPECT_EQ(graph.layout().getFloat(g, 1), gain.layout().getFloat(a, 3));
        EXPECT_EQ(graph.layout().getInteger(g, 2), gain.layout().getInteger(a, 4));
    }
}

TEST(BuiltinContents, InstrumentTableIsEmpty) {
    const RecordStore store = builtinMassSpecs();
    EXPECT_EQ(store.versionCount(), 0u);
    EXPECT_TRUE(store.changeLog().empty());
}

}  // namespace
}  // namespace varnello
