/*
 * Checks varnello-cli stats, which reads a gain table file and reports figures for each instrument
 * and amplifier. The figures cover the mean, spreads and jumps in ppm of the mean, a yearly slope
 * with its 95% interval, and outlier counts, in text, CSV or JSON. The fixture's write builds
 * table files from Reading lists, and json runs the command and parses its output. daily makes one
 * point per day with repeating noise plus a chosen ppm offset, so steps and outliers fall on known
 * days. Other tests cover series selection, inclusive ranges, empty output, steps, segments and
 * service events, outliers, and exit statuses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliTestSupport.h"
#include "common/DateTimeValue.h"
#include "common/IsoDateText.h"
#include "datastore/BuiltinContents.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/packet/TableFiles.h"
#include "support/ScratchFolder.h"

namespace varnello::cli {
namespace {

using Json = nlohmann::ordered_json;

// One calibration to write. `machine` is the byte string stored in the table, and a `when` given
// as a date alone means its midnight.
struct Reading {
    std::string machine;  // table bytes
    std::string when;     // ISO 8601
    int32_t amplifier;
    double gain;
};

// Noise of about half a ppm, the same on every run.
constexpr double kNoisePpm[] = {0.3, -0.8, 1.1,  -0.2, 0.5,  -1.0, 0.9, -0.4,
                                0.0, 0.7,  -0.6, 0.2,  -0.9, 0.6,  -0.1};

// Daily calibrations of TRI amplifier 1 from 2021-01-01 08:00, near 1 with the noise above,
// each with the ppm offset `offset(day)` added.
template <typename Offset>
std::vector<Reading> daily(int days, Offset offset) {
    std::vector<Reading> readings;
    for (int day = 0; day < days; ++day) {
        // Day d lies d whole days after 2021-01-01 08:00, so day 15 is 2021-01-16T08:00.
        const int64_t ms =
            rangeStart(*parseIsoDateTime("2021-01-01T08:00")) + int64_t{day} * kMillisecondsPerDay;
        // The modulo repeats the noise every 15 days, so day 15 takes kNoisePpm[0] again.
        const double ppm = kNoisePpm[day % std::size(kNoisePpm)] + offset(day);
        // Parts per million become a relative gain, so 50 ppm gives 1.00005.
        readings.push_back({"TRI", formatIsoMilliseconds(ms), 1, 1.0 + ppm * 1e-6});
    }
    return readings;
}

class StatsCommand : public ::testing::Test {
  protected:
    // Writes `readings` as records of a gain table into `name` in the scratch folder and returns
    // the path. Fields 0 to 3 take the machine, time, amplifier and gain.
    std::string write(const std::string& name, const std::vector<Reading>& readings) {
        Table table("GainData", gainDataFields());
        table.assign(RecordStore(gainDataFields()));
        for (const Reading& reading : readings) {
            table.append();
            table.setString(0, reading.machine);
            // rangeStart gives the first millisecond of what the text denotes, so "2021-05-01" is
            // stored at midnight.
            table.setDateTime(1, fromMilliseconds(rangeStart(*parseIsoDateTime(reading.when))));
            table.setInteger(2, reading.amplifier);
            table.setFloat(3, reading.gain);
            table.post();
        }
        const std::string path = (folder / name).string();
        TableFiles().write(table, path);
        return path;
    }

    // Runs stats on `file` with `extra` arguments and reads its JSON.
    Json json(const std::string& file, std::vector<std::string> extra) {
        std::vector<std::string> args = {"stats", file, "--format", "json"};
        args.insert(args.end(), extra.begin(), extra.end());
        const CliRun r = run(args);
        // A failed run is recorded but parsing still goes ahead. If the output is not JSON,
        // Json::parse then throws and the test fails.
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
        return Json::parse(r.out);
    }

    testing_support::ScratchFolder folder{"varnello-stats"};
};

// Two instruments with two amplifiers each, in no particular order: 4, 1, 2 and 3 points
// (the last three at one date-time).
const std::vector<Reading> kWorked = {
    {"TRI", "2021-05-04T06:30", 1, 0.97361870},  {"\xC9M", "2021-06-05T08:00", 2, 2.5},
    {"TRI", "2021-05-01", 1, 0.97361900},        {"\xC9M", "2021-06-02", 1, 4.2000084},
    {"TRI", "2021-05-02T12:00", 1, 0.97362150},  {"TRI", "2021-05-03", 2, 1.0125},
    {"\xC9M", "2021-06-05T08:00", 2, 2.5000050}, {"\xC9M", "2021-06-01", 1, 4.2},
    {"TRI", "2021-05-07", 1, 0.97362480},        {"\xC9M", "2021-06-05T08:00", 2, 2.4999975},
};

// The figures that may be null, in the order the JSON gives them after mean.
const char* const kFigureKeys[] = {
    "sd_ppm",         "robust_sd_ppm", "slope_ppm_per_year", "slope_ci95_ppm_per_year",
    "day_to_day_ppm", "max_jump_ppm"};

// Figures computed apart from the program with 50-digit arithmetic; the t quantile of 2
// degrees of freedom in closed form, 0.95 / sqrt(2 * 0.975 * 0.025).
struct Expected {
    // Instrument in UTF-8, as the JSON shows it; first and last are the earliest and latest times
    // in the series.
    std::string instrument;
    int amplifier;
    int n;
    std::string first, last;
    double mean;
    std::map<std::string, double> figures;  // the others are null
};

const std::vector<Expected> kWorkedFigures = {
    {"TRI",
     1,
     4,
     "2021-05-01T00:00:00.000",
     "2021-05-07T00:00:00.000",
     0.97362099999999999,
     {{"sd_ppm", 2.9038490005990723},
      {"robust_sd_ppm", 2.1318767775753465},
      {"slope_ppm_per_year", 301.44414574356187},
      {"slope_ci95_ppm_per_year", 851.51226005651903},
      {"day_to_day_ppm", 3.2514721923275145},
      {"max_jump_ppm", 6.265271599532956}}},
    {"TRI", 2, 1, "2021-05-03T00:00:00.000", "2021-05-03T00:00:00.000", 1.0125, {}},
    {"\u00C9M",
     1,
     2,
     "2021-06-01T00:00:00.000",
     "2021-06-02T00:00:00.000",
     4.2000042,
     {{"sd_ppm", 1.4142121480894642},
      {"robust_sd_ppm", 1.4825985173265432},
      {"max_jump_ppm", 1.9999979999009082}}},
    {"\u00C9M",
     2,
     3,
     "2021-06-05T08:00:00.000",
     "2021-06-05T08:00:00.000",
     2.5000008333333333,
     {{"sd_ppm", 1.5275247224192106},
      {"robust_sd_ppm", 1.4825995057440369},
      {"day_to_day_ppm", 2.4999991665723002},
      {"max_jump_ppm", 2.9999989998867603}}},
};

// Allows one part in a billion of the expected value. The ASSERT leaves only this helper, not the
// calling test.
void expectClose(const Json& value, double expected, const std::string& what) {
    ASSERT_TRUE(value.is_number()) << what << ": " << value;
    EXPECT_NEAR(value.get<double>(), expected, 1e-9 * std::fabs(expected)) << what;
}

TEST_F(StatsCommand, JsonGivesTheFiguresOfEachInstrumentAndAmplifier) {
    const Json result = json(write("worked.xml", kWorked), {});
    // Series are compared by index, so the output must come in kWorkedFigures' order: both TRI
    // series, then both ÉM ones, with amplifier 1 before 2. kWorked lists ÉM amplifier 2 first.
    ASSERT_EQ(result.size(), kWorkedFigures.size());
    for (size_t i = 0; i < result.size(); ++i) {
        const Json& object = result[i];
        const Expected& expected = kWorkedFigures[i];
        const std::string what = expected.instrument + " " + std::to_string(expected.amplifier);
        std::vector<std::string> keys;
        for (const auto& item : object.items())
            keys.push_back(item.key());
        // ordered_json keeps the keys as the command wrote them, so this checks their order as
        // well as their presence.
        EXPECT_EQ(keys, (std::vector<std::string>{"instrument", "amplifier", "n", "first", "last",
                                                  "mean", "sd_ppm", "robust_sd_ppm",
                                                  "slope_ppm_per_year", "slope_ci95_ppm_per_year",
                                                  "day_to_day_ppm", "max_jump_ppm", "outliers"}))
            << what;
        EXPECT_EQ(object["instrument"], expected.instrument) << what;
        EXPECT_EQ(object["amplifier"], expected.amplifier) << what;
        EXPECT_EQ(object["n"], expected.n) << what;
        EXPECT_EQ(object["first"], expected.first) << what;
        EXPECT_EQ(object["last"], expected.last) << what;
        expectClose(object["mean"], expected.mean, what + " mean");
        // For ÉM 2, the neighbours 2.500005 and 2.4999975 in table order differ by 7.5e-6. Over
        // the mean 2.5000008 that is the 3 ppm of max_jump_ppm.
        for (const char* key : kFigureKeys) {
            const auto found = expected.figures.find(key);
            if (found == expected.figures.end()) {
                EXPECT_TRUE(object[key].is_null()) << what << " " << key << ": " << object[key];
            } else {
                // ÉM 1's two points differ by 8.4e-6, which over their mean 4.2000042 gives
                // 1.999998 ppm. Dividing by 4.2 would give 2 ppm and miss the tolerance.
                expectClose(object[key], found->second, what + " " + key);
            }
        }
        // None of these small series may flag an outlier without --outlier-k.
        EXPECT_EQ(object["outliers"], 0) << what;
    }
}

TEST_F(StatsCommand, InstrumentAndAmplifierChooseTheSeries) {
    const std::string file = write("worked.xml", kWorked);
    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, int>> series;
    };
    // No --amplifier and "all" both give four series. --instrument matches case-sensitively, so
    // "tri" finds nothing. "$1" selects amplifier 1. A filter that matches nothing gives an empty
    // array with status 0.
    const Case cases[] = {
        {{"--amplifier", "all"}, {{"TRI", 1}, {"TRI", 2}, {"\u00C9M", 1}, {"\u00C9M", 2}}},
        {{"--amplifier", "2"}, {{"TRI", 2}, {"\u00C9M", 2}}},
        {{"--instrument", "\u00C9M"}, {{"\u00C9M", 1}, {"\u00C9M", 2}}},
        {{"--instrument", "TRI", "--amplifier", "$1"}, {{"TRI", 1}}},
        {{"--instrument", "tri"}, {}},
        {{"--amplifier", "5"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, int>> series;
        for (const Json& object : json(file, c.args))
            series.emplace_back(object["instrument"], object["amplifier"]);
        // A case's last argument labels it when it fails.
        EXPECT_EQ(series, c.series) << c.args.back();
    }
}

TEST_F(StatsCommand, FromAndToAreInclusiveAndADateAloneCoversItsWholeDay) {
    // One point at each edge: midnight of 2 May, noon, the last millisecond of 2 May and midnight
    // of 3 May.
    const std::string file = write("range.xml", {{"TRI", "2021-05-01", 1, 1.0},
                                                 {"TRI", "2021-05-02T12:00", 1, 1.000001},
                                                 {"TRI", "2021-05-02T23:59:59.999", 1, 1.000002},
                                                 {"TRI", "2021-05-03", 1, 1.000003}});
    struct Case {
        std::vector<std::string> args;
        int n;  // 0: no series
        const char* first;
        const char* last;
    };
    // A date alone as --from starts at its midnight, and as --to ends at 23:59:59.999, both
    // inclusive. One millisecond past noon drops the noon point. One millisecond before the day's
    // end drops the last-millisecond point.
    const Case cases[] = {
        {{"--from", "2021-05-02"}, 3, "2021-05-02T12:00:00.000", "2021-05-03T00:00:00.000"},
        {{"--to", "2021-05-02"}, 3, "2021-05-01T00:00:00.000", "2021-05-02T23:59:59.999"},
        {{"--from", "2021-05-02T12:00", "--to", "2021-05-02T12:00"},
         1,
         "2021-05-02T12:00:00.000",
         "2021-05-02T12:00:00.000"},
        {{"--from", "2021-05-02T12:00:00.001", "--to", "2021-05-02"},
         1,
         "2021-05-02T23:59:59.999",
         "2021-05-02T23:59:59.999"},
        {{"--from", "2021-05-03", "--to", "2021-05-03"},
         1,
         "2021-05-03T00:00:00.000",
         "2021-05-03T00:00:00.000"},
        {{"--to", "2021-05-02T23:59:59.998"},
         2,
         "2021-05-01T00:00:00.000",
         "2021-05-02T12:00:00.000"},
        {{"--from", "2021-05-04"}, 0, "", ""},
        {{"--to", "2021-04-30T23:59:59.999"}, 0, "", ""},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& arg : c.args)
            what += arg + " ";
        const Json result = json(file, c.args);
        // No point in range means an empty array, not an object with n of 0.
        if (c.n == 0) {
            EXPECT_EQ(result, Json::array()) << what;
            continue;
        }
        ASSERT_EQ(result.size(), 1u) << what;
        EXPECT_EQ(result[0]["n"], c.n) << what;
        EXPECT_EQ(result[0]["first"], c.first) << what;
        EXPECT_EQ(result[0]["last"], c.last) << what;
    }
}

TEST_F(StatsCommand, AnEmptyRangeIsAnEmptyArrayTheCsvHeaderOrALineSayingSo) {
    const std::string file = write("worked.xml", kWorked);
    // Runs the same empty range in `format` and returns standard output after checking status 0.
    auto output = [&](const char* format) {
        const CliRun r = run({"stats", file, "--from", "2030-01-01", "--format", format});
        EXPECT_EQ(r.code, 0) << r.err;
        return r.out;
    };
    EXPECT_EQ(output("json"), "[]\n");
    EXPECT_EQ(output("csv"),
              "instrument,amplifier,n,first,last,mean,sd_ppm,robust_sd_ppm,slope_ppm_per_year,"
              "slope_ci95_ppm_per_year,day_to_day_ppm,max_jump_ppm,outliers\n");
    // Text reports the empty range in a sentence rather than printing an empty table.
    EXPECT_EQ(output("text"), "No calibration lies in the range.\n");
}

TEST_F(StatsCommand, CsvAndTextShowEverySeriesWithAbsentFiguresEmptyOrDashed) {
    const std::string file = write("worked.xml", kWorked);
    const CliRun csv = run({"stats", file, "--format", "csv"});
    ASSERT_EQ(csv.code, 0) << csv.err;
    std::vector<std::string> lines;
    std::istringstream in(csv.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0],
              "instrument,amplifier,n,first,last,mean,sd_ppm,robust_sd_ppm,slope_ppm_per_year,"
              "slope_ci95_ppm_per_year,day_to_day_ppm,max_jump_ppm,outliers");
    // TRI 2 has a single point, so every figure is an empty field, yet outliers still prints 0.
    EXPECT_EQ(lines[2], "TRI,2,1,2021-05-03T00:00:00.000,2021-05-03T00:00:00.000,1.0125,,,,,,,0");

    const CliRun text = run({"stats", file});
    ASSERT_EQ(text.code, 0) << text.err;
    // rfind from position 0 succeeds only if the output starts with the header.
    EXPECT_EQ(text.out.rfind("instrument  amplifier", 0), 0u) << text.out;
    // Text pads its columns, and the TRI 2 row must start a line.
    EXPECT_NE(text.out.find("\nTRI                 2  1  2021-05-03T00:00:00.000"),
              std::string::npos)
        << text.out;
}

TEST_F(StatsCommand, StepsGiveTheDateAndSizeOfALevelChangeAndTheSegmentsAroundIt) {
    // 50 ppm up from the 16th day on.
    const std::string file =
        write("step.xml", daily(30, [](int day) { return day >= 15 ? 50 : 0; }));
    // Days 0 to 14 carry only noise and days 15 to 29 carry 50 ppm more. Without --steps, neither
    // key appears.
    const Json plain = json(file, {});
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_FALSE(plain[0].contains("steps"));
    EXPECT_FALSE(plain[0].contains("segments"));

    const Json result = json(file, {"--steps"});
    ASSERT_EQ(result.size(), 1u);
    const Json& steps = result[0]["steps"];
    ASSERT_EQ(steps.size(), 1u) << result;
    // The step is dated at the first point of the new level, day 15.
    EXPECT_EQ(steps[0]["date"], "2021-01-16T08:00:00.000");
    EXPECT_NEAR(steps[0]["size_ppm"].get<double>(), 50, 2);
    const Json& segments = result[0]["segments"];
    ASSERT_EQ(segments.size(), 2u) << result;
    EXPECT_EQ(segments[0]["from"], "2021-01-01T08:00:00.000");
    EXPECT_EQ(segments[0]["to"], "2021-01-15T08:00:00.000");
    // Each side of the step holds 15 points, so the first segment ends on day 14.
    EXPECT_EQ(segments[0]["n"], 15);
    EXPECT_EQ(segments[1]["from"], "2021-01-16T08:00:00.000");
    EXPECT_EQ(segments[1]["to"], "2021-01-30T08:00:00.000");
    EXPECT_EQ(segments[1]["n"], 15);
    // The upper segment averages 1 plus 50 ppm plus the noise, within 2e-6.
    EXPECT_NEAR(segments[1]["mean"].get<double>(), 1.00005, 2e-6);
    EXPECT_LT(segments[1]["sd_ppm"].get<double>(), 2);

    // Segments of 16 points or more leave no room for the step.
    const Json longSegments = json(file, {"--steps", "--min-segment", "16"});
    // Two segments of 16 points need 32, but there are 30 days. So no step is found and the whole
    // series stays one segment.
    EXPECT_TRUE(longSegments[0]["steps"].empty()) << longSegments;
    EXPECT_EQ(longSegments[0]["segments"].size(), 1u);

    const CliRun text = run({"stats", file, "--steps"});
    ASSERT_EQ(text.code, 0) << text.err;
    // Text lists the steps indented under their series, below a header row.
    EXPECT_NE(text.out.find("\n    steps:\n      date                     size ppm\n"
                            "      2021-01-16T08:00:00.000"),
              std::string::npos)
        << text.out;
}

// Service events of --events: a board change on the day of the step explains it; a bake-out
// without a step starts a segment; another instrument's event and another amplifier's do not
// apply.
TEST_F(StatsCommand, EventsExplainStepsAndStartSegments) {
    const std::string file =
        write("step.xml", daily(30, [](int day) { return day >= 15 ? 50 : 0; }));
    const std::string log = (folder / "ServiceLog.xml").string();
    // Amplifier 0 of TRI applies to amplifier 1. The NEP event and the TRI amplifier 2 event must
    // not.
    const struct {
        const char *instrument, *amplifier, *at, *kind;
    } events[] = {{"TRI", "0", "2021-01-16T07:00", "Board change"},
                  {"TRI", "1", "2021-01-24", "Bake-out"},
                  {"NEP", "1", "2021-01-10", "Service"},
                  {"TRI", "2", "2021-01-05", "Service"}};
    for (const auto& e : events) {
        const CliRun added = run({"events", log, "--add", "--instrument", e.instrument,
                                  "--amplifier", e.amplifier, "--at", e.at, "--kind", e.kind});
        ASSERT_EQ(added.code, 0) << added.err;
    }
    const Json result = json(file, {"--steps", "--events", log});
    const Json& steps = result[0]["steps"];
    ASSERT_EQ(steps.size(), 1u) << result;
    EXPECT_EQ(steps[0]["date"], "2021-01-16T08:00:00.000");
    // The board change comes an hour before the step's first point at 08:00 and marks the step as
    // explained.
    EXPECT_EQ(steps[0]["explained"], true);
    const Json& segments = result[0]["segments"];
    // There are three segments: before the step, from the step (carrying the board change), and
    // from the bake-out. The bake-out was logged at midnight of 24 January, so the third segment
    // starts at that day's 08:00 calibration.
    ASSERT_EQ(segments.size(), 3u) << result;
    EXPECT_FALSE(segments[0].contains("event"));
    EXPECT_EQ(segments[1]["event"],
              Json::parse(R"({"kind": "Board change", "date": "2021-01-16T07:00:00.000"})"));
    EXPECT_EQ(segments[2]["from"], "2021-01-24T08:00:00.000");
    EXPECT_EQ(segments[2]["event"]["kind"], "Bake-out");
    // Without the log the same step is unexplained.
    EXPECT_EQ(json(file, {"--steps"})[0]["steps"][0]["explained"], false);

    // A gain table given as --events fails with status 1 because it has no EventDateTime field.
    const CliRun notALog = run({"stats", file, "--events", file});
    EXPECT_EQ(notALog.code, 1);
    EXPECT_NE(notALog.err.find("is not a service log: it has no field EventDateTime"),
              std::string::npos)
        << notALog.err;
}

TEST_F(StatsCommand, ExcludedOutliersLeaveTheFiguresButStillCount) {
    // One calibration 100 ppm off a flat series.
    const std::string file =
        write("outlier.xml", daily(20, [](int day) { return day == 9 ? 100 : 0; }));
    // Day 9 sits 100 ppm above the rest, and the same file is read with and without exclusion.
    const Json kept = json(file, {})[0];
    const Json excluded = json(file, {"--exclude-outliers"})[0];
    // The outlier count stays 1 whether or not it is excluded. Only n and the figures change.
    EXPECT_EQ(kept["outliers"], 1);
    EXPECT_EQ(excluded["outliers"], 1);
    EXPECT_EQ(kept["n"], 20);
    EXPECT_EQ(excluded["n"], 19);
    // Kept, the 100 ppm point lifts sd above 20 ppm and makes a jump above 99 ppm. Excluded, both
    // drop to noise level.
    EXPECT_GT(kept["sd_ppm"].get<double>(), 20);
    EXPECT_LT(excluded["sd_ppm"].get<double>(), 1);
    EXPECT_GT(kept["max_jump_ppm"].get<double>(), 99);
    EXPECT_LT(excluded["max_jump_ppm"].get<double>(), 3);

    // A large enough k flags nothing, and one outlier makes no step.
    EXPECT_EQ(json(file, {"--outlier-k", "1000"})[0]["outliers"], 0);
    // One outlying day does not split the series into a step.
    EXPECT_TRUE(json(file, {"--steps"})[0]["steps"].empty());
}

// Eight calibrations, one of them 10,000 ppm off: the line of the others does not lean to it.
TEST_F(StatsCommand, AGrossOutlierAmongEightCalibrationsIsCounted) {
    const std::string file =
        write("eight.xml", daily(8, [](int day) { return day == 5 ? 10'000 : 0; }));
    // This run has --steps on as well.
    EXPECT_EQ(json(file, {"--steps"})[0]["outliers"], 1);
}

TEST_F(StatsCommand, BadArgumentsNameTheArgumentAndExitWithTwo) {
    const std::string file = write("worked.xml", kWorked);
    // A table of another schema, filled from built-in contents, for stats to refuse as a gain
    // table.
    Table graphTable("GainDataGraph", gainDataGraphFields());
    graphTable.assign(builtinGainDataGraph());
    const std::string graph = (folder / "GainDataGraph.xml").string();
    TableFiles().write(graphTable, graph);
    const std::string missing = (folder / "none.xml").string();

    struct Case {
        std::vector<std::string> args;  // after "stats"
        std::string message;            // how standard error starts
    };
    // Each bad value exits 2. --outlier-k must be finite and above 0. --min-segment must be a
    // whole number from 2 to 10000, and an overlong number gets the same message. Month 13 and
    // hour 24 are refused. --from after --to is compared to the millisecond.
    const std::vector<Case> cases = {
        {{file, "--outlier-k", "0"}, "--outlier-k '0' is not a finite number above 0"},
        {{file, "--outlier-k", "-2"}, "--outlier-k '-2' is not a finite number above 0"},
        {{file, "--outlier-k", "inf"}, "--outlier-k 'inf' is not a finite number above 0"},
        {{file, "--outlier-k", "nan"}, "--outlier-k 'nan' is not a finite number above 0"},
        {{file, "--outlier-k", "5x"}, "--outlier-k '5x' is not a finite number above 0"},
        {{file, "--min-segment", "1"}, "--min-segment '1' is not a whole number from 2 to 10000"},
        {{file, "--min-segment", "2.5"}, "--min-segment '2.5' is not a whole number from 2 to"},
        {{file, "--min-segment", "-3"}, "--min-segment '-3' is not a whole number from 2 to"},
        {{file, "--min-segment", "10001"}, "--min-segment '10001' is not a whole number from 2"},
        {{file, "--min-segment", "9223372036854775808"},
         "--min-segment '9223372036854775808' is not a whole number from 2 to 10000"},
        {{file, "--amplifier", "one"}, "--amplifier 'one' is neither an amplifier number nor all"},
        {{file, "--from", "2021-13-01"}, "--from '2021-13-01' is not an ISO 8601 date"},
        {{file, "--to", "2021-05-01T24:00"}, "--to '2021-05-01T24:00' is not an ISO 8601 date"},
        {{file, "--from", "2021-05-02", "--to", "2021-05-01"},
         "--from 2021-05-02 lies after --to 2021-05-01"},
        {{file, "--from", "2021-05-01T00:00:00.001", "--to", "2021-05-01T00:00"},
         "--from 2021-05-01T00:00:00.001 lies after --to 2021-05-01T00:00"},
        {{file, "--format", "xml"}, "--format 'xml' is unknown; use text, csv or json"},
        {{file, "--instrument", "\u03A9M"},
         "--instrument '\u03A9M' holds a character that the tables' code page"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"stats"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun r = run(args);
        EXPECT_EQ(r.code, 2) << c.message;
        // Only the start of standard error has to match the message.
        EXPECT_EQ(r.err.substr(0, c.message.size()), c.message);
        EXPECT_TRUE(r.out.empty()) << c.message;
    }

    // A file that cannot be read is a failure of the command, not of its arguments.
    const std::vector<Case> unreadable = {
        {{graph}, graph + " is not a gain table: it has no field MachineID"},
        {{missing}, "Cannot open file " + missing},
    };
    // A table without MachineID and a missing file each exit 1 with their own message.
    for (const Case& c : unreadable) {
        const CliRun r = run({"stats", c.args[0]});
        EXPECT_EQ(r.code, 1) << c.message;
        EXPECT_EQ(r.err.substr(0, c.message.size()), c.message);
    }
}

TEST_F(StatsCommand, MissingOrUnknownArgumentsShowTheUsage) {
    const std::string file = write("worked.xml", kWorked);
    // These all print the usage and exit 2: no FILE (also when only --steps is given), an option
    // missing its value, an unknown option, or a second file.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"stats"},
                                                 {"stats", "--steps"},
                                                 {"stats", file, "--format"},
                                                 {"stats", file, "--from"},
                                                 {"stats", file, "--reference", "mean"},
                                                 {"stats", file, file}}) {
        const CliRun r = run(args);
        EXPECT_EQ(r.code, 2) << args.back();
        EXPECT_EQ(r.err.rfind("usage: varnello-cli stats FILE", 0), 0u) << args.back();
    }
    // --help must list the stats synopsis on standard output.
    EXPECT_NE(run({"--help"}).out.find("stats FILE [--instrument ID]"), std::string::npos);
}

}  // namespace
}  // namespace varnello::cli
