/*
 * Tests updateAmplifierGraph, which copies the gain records for a typed amplifier number into the
 * graph table, together with ChartBinding, which rebuilds a PointChart from that table through its
 * DataSource. The fixture's DataModule starts with built-in contents, and the chart is bound to
 * the graph table's source. The tests cover how the text is parsed and titled, what a bad number
 * leaves behind, the optional instrument filter, null values and point order, and how later
 * changes to the graph table reach the chart, including under a BusyIndicator.
 */
#include "graphs/AmplifierGraph.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/Error.h"
#include "datastore/DataModule.h"
#include "graphs/PointChart.h"

namespace varnello {
namespace {

// The data module with its built-in contents, the chart bound to the graph table.
class AmplifierGraph : public testing::Test {
  protected:
    // No instrument is passed, so records of every MachineID are copied.
    void update(std::string_view text) { updateAmplifierGraph(gain, graph, binding, chart, text); }
    // Adds a gain record; an empty machine or a null value leaves the field null.
    void addGain(const char* machine, double when, int amplifier, std::optional<double> value) {
        gain.append();
        // Skipping the write, rather than writing an empty string, is what leaves MachineID null.
        if (*machine != '\0') gain.setString(0, machine);
        gain.setDateTime(1, when);
        gain.setInteger(2, amplifier);
        if (value) gain.setFloat(3, *value);
        gain.setInteger(4, 7);
        gain.post();
    }

    DataModule dm{"/nonexistent", nullptr, nullptr};
    Table& gain = dm.gainData;
    Table& graph = dm.gainDataGraph;
    PointChart chart;
    // Members are built in declaration order, so the module and the chart exist before the binding
    // refers to them.
    ChartBinding binding{dm.gainDataGraphSource, chart};
};

// Binding to the open graph table draws its 65 built-in records at once, under the built-in title.
TEST_F(AmplifierGraph, TheBuiltInGraphIsShownUntilAnUpdate) {
    EXPECT_EQ(chart.points().size(), 65u);
    EXPECT_EQ(chart.titleLines(), std::vector<std::string>{"Gain history"});
}

// Parsing accepts a leading space, a plus sign, and the $ and 0x hexadecimal prefixes, yet the
// title repeats the text unchanged. Each update also makes a hidden chart visible again, and
// leaves gain on its last record and graph on its first.
TEST_F(AmplifierGraph, CopiesTheAmplifiersRecordsAndTitlesTheChartWithTheTextAsTyped) {
    struct Case {
        const char* text;
        int amplifier;
    } cases[] = {{"8", 8}, {" 3", 3}, {"$A", 10}, {"0x2", 2}, {"+4", 4}};
    for (const Case& c : cases) {
        chart.setVisible(false);
        update(c.text);
        EXPECT_EQ(graph.recordCount(), 65u) << c.text;
        EXPECT_EQ(chart.points().size(), 65u) << c.text;
        EXPECT_EQ(chart.titleLines(),
                  std::vector<std::string>{"Amplifier = " + std::string(c.text)});
        EXPECT_TRUE(chart.visible());
        EXPECT_EQ(gain.position(), gain.recordCount() - 1) << "the walk ends on the last record";
        EXPECT_EQ(graph.position(), 0u);
        // The first copied value is expected to equal the gain record at position amplifier - 1 of
        // the built-in data.
        graph.first();
        gain.first();
        for (int skip = 1; skip < c.amplifier; ++skip)
            gain.next();
        EXPECT_EQ(graph.asFloat(1), gain.asFloat(3)) << c.text;
    }
}

// Each round first draws amplifier 8 and then fails; '99999999999' is beyond the 32-bit range. The
// failure still empties the graph table and the chart but keeps the previous title.
TEST_F(AmplifierGraph, TextThatIsNoIntegerLeavesAnEmptyGraphAndTheTitleAsItWas) {
    for (const char* text : {"abc", "", "1.5", "99999999999"}) {
        update("8");
        std::string message;
        try {
            update(text);
        } catch (const Error& error) {
            message = error.what();
        }
        EXPECT_EQ(message, "'" + std::string(text) + "' is not a valid integer value");
        EXPECT_EQ(graph.recordCount(), 0u);
        EXPECT_TRUE(chart.points().empty());
        EXPECT_EQ(chart.titleLines(), std::vector<std::string>{"Amplifier = 8"});
    }
}

TEST_F(AmplifierGraph, EveryInstrumentNullValuesAndEqualTimesInWalkOrder) {
    gain.emptyTable();
    addGain("TRI", 40000.5, 3, 0.97);
    addGain("NEP", 40000.5, 3, std::nullopt);  // same time, empty value
    addGain("TRI", 39000.0, 3, 0.99);
    addGain("TRI", 39000.0, 4, 0.5);
    update("3");
    ASSERT_EQ(graph.recordCount(), 3u);
    graph.first();
    graph.next();
    EXPECT_FALSE(graph.isNull(1)) << "an empty source value is written as 0";
    EXPECT_EQ(graph.asFloat(1), 0.0);
    const auto& points = chart.points();
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].x, 39000.0);
    EXPECT_EQ(points[1].y, 0.97) << "equal X keeps the order the walk met them";
    EXPECT_EQ(points[2].y, 0.0);
}

// The instrument must equal MachineID byte for byte: a prefix or a different letter case matches
// nothing, a code-page byte name matches itself, and an empty key matches only the null MachineID.
// The title leaves the instrument out, and the walk still ends on the last gain record.
TEST_F(AmplifierGraph, AnInstrumentKeyLimitsTheCopyToThatInstrumentsRecords) {
    gain.emptyTable();
    addGain("TRI", 40000.5, 3, 0.97);
    addGain("NEP", 40000.5, 3, 0.51);
    addGain("TRI", 40001.5, 3, 0.98);
    addGain("NEP", 40001.5, 3, 0.52);
    addGain("NEP", 40001.5, 4, 0.6);
    addGain("\xC9m", 40001.5, 3, 0.3);  // "Ém" in table bytes
    addGain("", 40002.5, 3, 0.4);       // a null MachineID
    struct Case {
        std::optional<std::string_view> instrument;
        std::vector<double> values;
    } cases[] = {{std::nullopt, {0.97, 0.51, 0.98, 0.52, 0.3, 0.4}},
                 {"TRI", {0.97, 0.98}},
                 {"NEP", {0.51, 0.52}},
                 {"\xC9m", {0.3}},
                 {"", {0.4}},
                 {"TR", {}},
                 {"tri", {}}};
    for (const Case& c : cases) {
        const std::string label(c.instrument.value_or("(all)"));
        updateAmplifierGraph(gain, graph, binding, chart, "3", c.instrument);
        std::vector<double> values;
        for (const ChartPoint& point : chart.points())
            values.push_back(point.y);
        EXPECT_EQ(values, c.values) << label;
        EXPECT_EQ(graph.recordCount(), c.values.size()) << label;
        EXPECT_EQ(chart.titleLines(), std::vector<std::string>{"Amplifier = 3"}) << label;
        EXPECT_EQ(gain.position(), gain.recordCount() - 1) << label;
    }
}

// Even with nothing copied, the title is still set.
TEST_F(AmplifierGraph, AnEmptyGainTableGivesAnEmptyTitledChart) {
    gain.emptyTable();
    update("1");
    EXPECT_TRUE(chart.points().empty());
    EXPECT_EQ(chart.titleLines(), std::vector<std::string>{"Amplifier = 1"});
}

// Deleting at position 5 drops one point. Nulling GainValue keeps the point but marks it undrawn.
// The next update rebuilds all 65 points, and closing the graph table clears the chart.
TEST_F(AmplifierGraph, TheChartFollowsEditsDeletesAndTheTablesClose) {
    update("8");
    graph.moveTo(5);
    graph.deleteRecord();
    EXPECT_EQ(chart.points().size(), 64u);
    graph.first();
    graph.edit();
    graph.setNull(1);
    graph.post();
    EXPECT_TRUE(chart.points().front().isNull) << "an emptied GainValue gives an undrawn point";
    update("8");
    EXPECT_EQ(chart.points().size(), 65u) << "the next update brings the deleted point back";
    graph.close();
    EXPECT_TRUE(chart.points().empty());
}

// Records the busy indicator's begin and end with the chart's points at each.
class RecordingBusy : public BusyIndicator {
  public:
    explicit RecordingBusy(const PointChart& chart) : chart_(chart) {}
    // Logging the chart's point count at begin and at end shows whether the rebuild happened
    // between them.
    void begin() override { calls.push_back("begin " + std::to_string(chart_.points().size())); }
    void end() override { calls.push_back("end " + std::to_string(chart_.points().size())); }
    std::vector<std::string> calls;

  private:
    const PointChart& chart_;
};

// The cases run in order on one table, so each expected count starts where the previous case left
// off: 65 to 64 for the delete, 64 to 64 for the edit, and 64 to 0 for emptying. Closing clears
// the chart without any begin or end.
TEST(ChartBindingBusy, EveryRebuildOfTheOpenTableRunsUnderTheBusyIndicator) {
    DataModule dm{"/nonexistent", nullptr, nullptr};
    Table& graph = dm.gainDataGraph;
    PointChart chart;
    RecordingBusy busy(chart);
    ChartBinding binding{dm.gainDataGraphSource, chart, &busy};
    using Calls = std::vector<std::string>;
    // Constructing the binding on an open table rebuilds once, going from 0 to 65 points.
    EXPECT_EQ(busy.calls, (Calls{"begin 0", "end 65"})) << "the first rebuild";

    struct Case {
        const char* name;
        std::function<void()> change;
        Calls calls;
    } cases[] = {
        {"a deleted record", [&] { graph.deleteRecord(); }, {"begin 65", "end 64"}},
        {"an edited record",
         [&] {
             graph.edit();
             graph.setFloat(1, 2.5);
             graph.post();
         },
         {"begin 64", "end 64"}},
        {"the table emptied", [&] { graph.emptyTable(); }, {"begin 64", "end 0"}},
        {"the table closed", [&] { graph.close(); }, {}},
    };
    for (const Case& c : cases) {
        busy.calls.clear();
        c.change();
        EXPECT_EQ(busy.calls, c.calls) << c.name;
    }
}

}  // namespace
}  // namespace varnello
