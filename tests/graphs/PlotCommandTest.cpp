/*
 * Runs the plot command through run and checks exit codes, error output and the text written by
 * --layout. The PlotCommand fixture writes the built-in gain table and its graph table as files
 * into a scratch folder before each test. PlotPpm adds a drift file of gain calibrations for the
 * --ppm view. Bad values exit with 1 and a message. Malformed argument lists exit with 2 and the
 * usage text. Equal layouts stand for equal plots, so most tests compare layout outputs rather
 * than pixel values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/CliTestSupport.h"
#include "common/DateTimeValue.h"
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
    // Declared before the two paths, which are built from it during construction.
    testing_support::ScratchFolder folder{"varnello-plot"};
    const std::string gain = (folder / "GainData.xml").string();
    const std::string graph = (folder / "GainDataGraph.xml").string();
};

struct BadInput {
    const char* name;
    // The message is compared as a prefix of the error output, so it may stop short of the full
    // text.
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
    // A missing file with valid arguments is an error with code 1, while each list below is
    // refused as malformed with code 2.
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
        // Keeps "axis" and the axis name only, up to the first space after index 5, so the numbers
        // that follow don't matter.
        if (line.rfind("axis ", 0) == 0) axes.push_back(line.substr(0, line.find(' ', 5)));
        if (line.rfind("label ", 0) == 0) ++labels;
    }
    EXPECT_EQ(axes, (std::vector<std::string>{"axis bottom", "axis left"}));
    EXPECT_GT(labels, 2);
}

TEST_F(PlotCommand, OneAmplifierOfTheGainTableLaysOutAsTheGraphTableHoldingIt) {
    // The built-in graph table holds the amplifier-8 records of the built-in gain table.
    const std::string expected = run({"plot", graph, "--layout"}).out;
    // Amplifier numbers accept a leading space, a plus sign and both hexadecimal prefixes, and
    // each form must pick amplifier 8.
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
    // Starts from an empty RecordStore, so only the given readings are written, each for amplifier
    // 3.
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
    // The argument is given in UTF-8 while the table holds its own bytes, and the test expects
    // them to name the same instrument.
    EXPECT_EQ(layout(both, {"--instrument", "\u00C9M1"}), layout(emOnly, {})) << "UTF-8 ID";
    EXPECT_NE(layout(both, {}), layout(triOnly, {}));
    EXPECT_NE(layout(both, {}), layout(emOnly, {}));
    // Matching is case-sensitive, and no match plots like an empty file; the lambda asserts exit
    // code 0 for it.
    EXPECT_EQ(layout(both, {"--instrument", "tri"}), layout(write("none.xml", {}), {}));

    // An instrument whose character the tables' code page cannot hold is refused with code 1, not
    // treated as no match.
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
    // A left drag from (100, 100) to (200, 200) zooms in.
    const std::vector<std::string> zoom = {"--drag", "left", "100", "100", "200", "200"};
    std::vector<std::string> args = {"plot", graph, "--layout"};
    args.insert(args.end(), zoom.begin(), zoom.end());
    const std::string zoomed = run(args).out;
    EXPECT_NE(zoomed, plain);
    // Appends the reverse drag to the same arguments, so both drags run in order and the second
    // undoes the first.
    for (const char* step : {"--drag", "left", "200", "200", "100", "100"})
        args.push_back(step);
    EXPECT_EQ(run(args).out, plain);  // dragging back to the left undoes the zoom
    // One wheel step of 2 alone must also change the ranges.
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
        // Either word in the output would show a range gone non-finite at the extreme values.
        for (const char* word : {"inf", "nan"})
            EXPECT_EQ(r.out.find(word), std::string::npos) << c.name << ": " << r.out;
    }
}

// A gain calibration: instrument (table bytes), amplifier, date-time and gain.
struct Calibration {
    const char* machine;
    int32_t amplifier;
    double when;
    double value;
};

// Unlike the write lambda, each record carries its own amplifier; returning the path lets a
// fixture member be initialised from the call.
std::string writeGainFile(const std::filesystem::path& path,
                          const std::vector<Calibration>& calibrations) {
    Table table("GainData", gainDataFields());
    table.assign(RecordStore(gainDataFields()));
    for (const Calibration& c : calibrations) {
        table.append();
        table.setString(0, c.machine);
        table.setDateTime(1, c.when);
        table.setInteger(2, c.amplifier);
        table.setFloat(3, c.value);
        table.post();
    }
    TableFiles().write(table, path);
    return path.string();
}

// Noon, so midnight of the next day falls between the first and the second point.
const double kMay2 = encodeDate(2021, 5, 2) + 0.5;  // noon

// Amplifier 1 drifts 0, 10, 20 ppm from its first point, amplifier 3 0, 0, -10; amplifier 5
// has one point, and another instrument one more amplifier 1.
class PlotPpm : public PlotCommand {
  protected:
    // The deviations from the first point come from the gains. For amplifier 1, 1.00001 and
    // 1.00002 against 1.0 give 10 and 20 ppm. For amplifier 3, 1.99998 against 2.0 gives -10 ppm.
    const std::string drift =
        writeGainFile(folder / "drift.xml", {
                                                {"NEP", 1, kMay2, 1.0},
                                                {"NEP", 3, kMay2, 2.0},
                                                {"NEP", 1, kMay2 + 1, 1.00001},
                                                {"NEP", 3, kMay2 + 1, 2.0},
                                                {"NEP", 1, kMay2 + 2, 1.00002},
                                                {"NEP", 3, kMay2 + 2, 1.99998},
                                                {"NEP", 5, kMay2, 3.0},
                                                {"TRI", 1, kMay2, 4.0},
                                            });

    CliRun ppm(std::vector<std::string> extra) {
        std::vector<std::string> args = {"plot", drift, "--ppm", "--layout"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }
};

std::vector<std::string> linesStarting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

// The left axis's range from "axis left MIN MAX ...".
std::pair<double, double> leftRange(const std::string& layout) {
    const std::vector<std::string> axis = linesStarting(layout, "axis left ");
    EXPECT_EQ(axis.size(), 1u) << layout;
    // An empty pair follows the failed expectation when no such line exists.
    if (axis.empty()) return {};
    // Skips the 10 characters of "axis left " and reads the two numbers after them.
    std::istringstream words(axis[0].substr(10));
    double minimum = 0, maximum = 0;
    words >> minimum >> maximum;
    return {minimum, maximum};
}

TEST_F(PlotPpm, TheChosenAmplifiersAreTheLegendsSeriesInTheirColours) {
    const CliRun two = ppm({"--amplifier", "3,1", "--instrument", "NEP"});
    ASSERT_EQ(two.code, 0) << two.err;
    // Rows follow ascending amplifier numbers, not the order given, and take the first two series
    // colours. With a single instrument chosen, a row shows only the amplifier.
    EXPECT_EQ(linesStarting(two.out, "row "),
              (std::vector<std::string>{"row circle 0,0,255 1", "row circle 255,127,14 3"}));
    const auto [minimum, maximum] = leftRange(two.out);  // -10 to 20 ppm, points kept inside
    EXPECT_TRUE(minimum < -10 && minimum > -11) << minimum;
    EXPECT_TRUE(maximum > 20 && maximum < 21) << maximum;
    // Whole ppm need no decimals, as in the window's ppm view.
    EXPECT_NE(two.out.find("\nlabel 20 20\n"), std::string::npos) << two.out;
    EXPECT_EQ(ppm({"--amplifier", "1,$3", "--instrument", "NEP"}).out, two.out);

    const CliRun all = ppm({"--amplifier", "all"});
    ASSERT_EQ(all.code, 0) << all.err;
    EXPECT_EQ(
        linesStarting(all.out, "row "),
        (std::vector<std::string>{"row circle 0,0,255 NEP 1", "row circle 255,127,14 NEP 3",
                                  "row circle 44,160,44 NEP 5", "row circle 214,39,40 TRI 1"}));
    EXPECT_EQ(ppm({}).out, all.out);  // all amplifiers by default
}

TEST_F(PlotPpm, TheReferenceSetsWhereZeroLies) {
    struct Case {
        const char* reference;
        double low, high;  // the deviations of amplifier 1
    } cases[] = {
        {"first", 0, 20},
        {"mean", -10, 10},
        {"2021-05-03T12:00", -10, 10},  // the second point's date-time
        {"2021-05-03", 0, 20},          // midnight, before the second point
        {"2021-05-01", 0, 20},          // before every point: the first
        {"2021-06-01T08:30", -20, 0},
    };
    for (const Case& c : cases) {
        const CliRun r =
            ppm({"--amplifier", "1", "--instrument", "NEP", "--reference", c.reference});
        ASSERT_EQ(r.code, 0) << c.reference << ": " << r.err;
        const auto [minimum, maximum] = leftRange(r.out);
        // The fit may widen the range a little, but by less than 1 ppm.
        EXPECT_TRUE(minimum <= c.low + 1e-6 && minimum > c.low - 1) << c.reference << minimum;
        EXPECT_TRUE(maximum >= c.high - 1e-6 && maximum < c.high + 1) << c.reference << maximum;
    }
}

TEST_F(PlotPpm, TheAnalysisStepsOutliersAndLimitsShowInTheLegend) {
    // 40 daily points with a scatter of 2 ppm, a step of 50 ppm after 20 and an outlier, which
    // lies beyond the action limit; the first points after the step lie beyond the warning
    // limit of the line before them.
    std::vector<Calibration> calibrations;
    for (int i = 0; i < 40; ++i) {
        // (i x 7) mod 5 runs 0, 2, 4, 1, 3, so the scatter cycles through -2, 0, 2, -1 and 1 ppm.
        double gain = 1 + 1e-6 * ((i * 7) % 5 - 2);
        if (i >= 20) gain += 50e-6;
        if (i == 10) gain += 300e-6;
        calibrations.push_back({"NEP", 2, kMay2 + i, gain});
    }
    const std::string file = writeGainFile(folder / "step.xml", calibrations);
    // The settings file holds only the section header.
    std::ofstream(folder / "limits.ini") << "[Drift analysis]\n";
    const CliRun r =
        run({"plot", file, "--ppm", "--layout", "--settings", (folder / "limits.ini").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(linesStarting(r.out, "row "),
              (std::vector<std::string>{
                  "row circle 0,0,255 2", "row cross 0,0,0 Outlier", "row line 0,0,0 Step",
                  "row circle 255,200,0 Beyond warning", "row circle 220,0,0 Beyond action"}));
}

TEST_F(PlotPpm, BadArgumentsAndFilesAreNamedInTheMessage) {
    const std::string noMatch = drift + " holds no gain calibration of the chosen amplifiers";
    const std::string noInstrument = noMatch + " of instrument 'XYZ'";
    const BadInput cases[] = {
        {"reference word", {"--reference", "yesterday"}, "Invalid --reference 'yesterday'; "},
        {"reference no date", {"--reference", "2021-02-30"}, "Invalid --reference '2021-02-30'"},
        {"empty list item",
         {"--amplifier", "1,,3"},
         "Invalid --amplifier '1,,3'; expected all or amplifier numbers separated by commas\n"},
        {"trailing comma", {"--amplifier", "1,"}, "Invalid --amplifier '1,'"},
        {"semicolon", {"--amplifier", "1;3"}, "Invalid --amplifier '1;3'"},
        {"empty", {"--amplifier", ""}, "Invalid --amplifier ''"},
        {"no such amplifier", {"--amplifier", "9"}, noMatch.c_str()},
        {"no such instrument", {"--instrument", "XYZ"}, noInstrument.c_str()},
    };
    for (const BadInput& c : cases) {
        const CliRun r = ppm(c.args);
        EXPECT_EQ(r.code, 1) << c.name;
        EXPECT_EQ(r.err.substr(0, std::string(c.message).size()), c.message) << c.name;
        EXPECT_TRUE(r.out.empty()) << c.name;
    }

    const CliRun onGraph = run({"plot", graph, "--ppm", "--layout"});
    EXPECT_EQ(onGraph.code, 1);
    // --ppm needs the gain table's fields, so the graph table file is refused with code 1 and
    // named in the message.
    EXPECT_EQ(onGraph.err.rfind("--ppm needs a gain table file; " + graph + " has no field", 0), 0u)
        << onGraph.err;

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"plot", drift, "--reference", "first"},
          {"plot", drift, "--ppm", "--reference"}}) {
        const CliRun r = run(args);
        EXPECT_EQ(r.code, 2) << args.back();
        EXPECT_EQ(r.err.rfind("usage: varnello-cli plot FILE", 0), 0u) << args.back();
    }
}

}  // namespace
}  // namespace varnello::cli
