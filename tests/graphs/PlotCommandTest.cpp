#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/CliTestSupport.h"
#include "datastore/BuiltinContents.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/packet/TableFiles.h"
#include "support/ScratchFolder.h"

namespace varnello::cli {
namespace {

class PlotCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        Table table("GainData", gainDataFields());
        table.assign(builtinGainData());
        TableFiles().write(table, gain);
        Table graphTable("GainDataGraph", gainDataGraphFields());
        graphTable.assign(builtinGainDataGraph());
        TableFiles().write(graphTable, graph);
    }
    testing_support::ScratchFolder folder{"varnello-plot"};
    const std::string gain = (folder / "GainData.xml").string();
    const std::string graph = (folder / "GainDataGraph.xml").string();
};

struct BadInput {
    const char* name;
    std::vector<std::string> args;  // after "plot FILE"
    const char* message;
};

TEST_F(PlotCommand, BadInputPrintsItsMessageAndExitsWithOne) {
    const BadInput cases[] = {
        {"amplifier text", {"--amplifier", "one"}, "'one' is not a valid integer value\n"},
        {"empty amplifier", {"--amplifier", ""}, "'' is not a valid integer value\n"},
        {"amplifier beyond 32 bits",
         {"--amplifier", "2147483648"},
         "'2147483648' is not a valid integer value\n"},
        {"size without height", {"--size", "640"}, "Invalid picture size '640'"},
        {"zero size", {"--size", "0x480"}, "Invalid picture size '0x480'"},
        {"size with text", {"--size", "64ax48"}, "Invalid picture size '64ax48'"},
        {"drag coordinate",
         {"--drag", "left", "1", "2", "three", "4"},
         "'three' is not a valid integer value\n"},
        {"wheel steps", {"--wheel", "1.5"}, "'1.5' is not a valid integer value\n"},
    };
    for (const BadInput& c : cases) {
        std::vector<std::string> args = {"plot", gain};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun r = run(args);
        EXPECT_EQ(r.code, 1) << c.name;
        EXPECT_EQ(r.err.substr(0, std::string(c.message).size()), c.message) << c.name;
        EXPECT_TRUE(r.out.empty()) << c.name;
    }
}

TEST_F(PlotCommand, UnreadableFileIsAnErrorAndMissingArgumentsShowTheUsage) {
    const CliRun missing = run({"plot", (folder / "none.xml").string(), "--layout"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("Cannot open file"), std::string::npos);

    for (const std::vector<std::string>& args : {std::vector<std::string>{"plot"},
                                                 {"plot", gain, "--drag", "up", "1", "2", "3", "4"},
                                                 {"plot", gain, "--size"},
                                                 {"plot", gain, "--colour", "red"},
                                                 {"plot", gain, "--instrument", "TRI"}}) {
        const CliRun r = run(args);
        EXPECT_EQ(r.code, 2) << args.back();
        EXPECT_EQ(r.err.rfind("usage: varnello-cli plot FILE", 0), 0u) << args.back();
    }
}

TEST_F(PlotCommand, LayoutListsThePlotAndBothAxesWithTheirLabels) {
    const CliRun r = run({"plot", graph, "--layout"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("plot ", 0), 0u);
    std::vector<std::string> axes;
    int labels = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("axis ", 0) == 0) axes.push_back(line.substr(0, line.find(' ', 5)));
        if (line.rfind("label ", 0) == 0) ++labels;
    }
    EXPECT_EQ(axes, (std::vector<std::string>{"axis bottom", "axis left"}));
    EXPECT_GT(labels, 2);
}

TEST_F(PlotCommand, OneAmplifierOfTheGainTableLaysOutAsTheGraphTableHoldingIt) {
    // The built-in graph table holds the amplifier-8 records of the built-in gain table.
    const std::string expected = run({"plot", graph, "--layout"}).out;
    for (const char* text : {"8", " 8", "$8", "0x8", "+8"})
        EXPECT_EQ(run({"plot", gain, "--amplifier", text, "--layout"}).out, expected) << text;
    EXPECT_NE(run({"plot", gain, "--amplifier", "7", "--layout"}).out, expected);
}

// Two instruments' readings of amplifier 3 at the same times, and each instrument alone.
TEST_F(PlotCommand, AnInstrumentPlotsOnlyItsOwnRecordsOfTheAmplifier) {
    struct Reading {
        const char* machine;  // table bytes
        double when;
        double value;
    };
    auto write = [&](const char* name, std::vector<Reading> readings) {
        Table table("GainData", gainDataFields());
        table.assign(RecordStore(gainDataFields()));
        for (const Reading& reading : readings) {
            table.append();
            table.setString(0, reading.machine);
            table.setDateTime(1, reading.when);
            table.setInteger(2, 3);
            table.setFloat(3, reading.value);
            table.post();
        }
        const std::string path = (folder / name).string();
        TableFiles().write(table, path);
        return path;
    };
    const Reading tri1{"TRI", 40000.5, 0.97}, tri2{"TRI", 40001.5, 0.99};
    const Reading em1{"\xC9M1", 40000.5, 4.2}, em2{"\xC9M1", 40001.5, 4.6};
    const std::string both = write("both.xml", {tri1, em1, tri2, em2});
    const std::string triOnly = write("tri.xml", {tri1, tri2});
    const std::string emOnly = write("em.xml", {em1, em2});
    auto layout = [&](const std::string& file, std::vector<std::string> extra) {
        std::vector<std::string> args = {"plot", file, "--amplifier", "3", "--layout"};
        args.insert(args.end(), extra.begin(), extra.end());
        const CliRun r = run(args);
        EXPECT_EQ(r.code, 0) << r.err;
        return r.out;
    };
    EXPECT_EQ(layout(both, {"--instrument", "TRI"}), layout(triOnly, {}));
    EXPECT_EQ(layout(both, {"--instrument", "\u00C9M1"}), layout(emOnly, {})) << "UTF-8 ID";
    EXPECT_NE(layout(both, {}), layout(triOnly, {}));
    EXPECT_NE(layout(both, {}), layout(emOnly, {}));
    EXPECT_EQ(layout(both, {"--instrument", "tri"}), layout(write("none.xml", {}), {}));

    const CliRun refused = run({"plot", both, "--amplifier", "3", "--instrument", "\u03A9M1"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err.rfind("--instrument '\u03A9M1' holds a character that the tables' "
                                "code page (Windows-1252) cannot hold",
                                0),
              0u)
        << refused.err;
}

TEST_F(PlotCommand, DragsAndWheelStepsChangeTheRangesInOrder) {
    const std::string plain = run({"plot", graph, "--layout"}).out;
    const std::vector<std::string> zoom = {"--drag", "left", "100", "100", "200", "200"};
    std::vector<std::string> args = {"plot", graph, "--layout"};
    args.insert(args.end(), zoom.begin(), zoom.end());
    const std::string zoomed = run(args).out;
    EXPECT_NE(zoomed, plain);
    for (const char* step : {"--drag", "left", "200", "200", "100", "100"})
        args.push_back(step);
    EXPECT_EQ(run(args).out, plain);  // dragging back to the left undoes the zoom
    EXPECT_NE(run({"plot", graph, "--layout", "--wheel", "2"}).out, plain);
}

TEST_F(PlotCommand, DragsAndWheelStepsAtTheEndsOfTheIntRangeAreDefined) {
    const std::string plain = run({"plot", graph, "--layout"}).out;
    const std::string smallest = "-2147483648";
    const std::string largest = "2147483647";
    struct Case {
        const char* name;
        std::vector<std::string> args;  // after "plot FILE --layout"
        bool unchanged;
    } cases[] = {
        {"drag left to the smallest ints: undo",
         {"--drag", "left", "200", "200", smallest, smallest},
         true},
        {"drag left to the left and down: undo",
         {"--drag", "left", "200", "200", smallest, largest},
         true},
        {"drag left to the largest ints: zoom",
         {"--drag", "left", "200", "200", largest, largest},
         false},
        {"drag right from and to the ends",
         {"--drag", "right", smallest, largest, largest, smallest},
         true},
        {"wheel the smallest int", {"--wheel", smallest}, false},
        {"wheel the largest int", {"--wheel", largest}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"plot", graph, "--layout"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun r = run(args);
        ASSERT_EQ(r.code, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out == plain, c.unchanged) << c.name;
        for (const char* word : {"inf", "nan"})
            EXPECT_EQ(r.out.find(word), std::string::npos) << c.name << ": " << r.out;
    }
}

}  // namespace
}  // namespace varnello::cli
