/*
 * Checks printStatsReport in its three formats against two hand-built SeriesDrift values. The
 * first has three points, one outlier, a step and two segments. The second has a single point, so
 * it has no spread, slope or jump. Each test builds the series with handMade and renders them to a
 * string through print. It then compares either the parsed JSON, the whole CSV text or the whole
 * aligned text table. The JSON key order is checked against kKeys, and the CSV header repeats
 * those names. Non-finite figures and an empty input are covered last.
 */
#include "cli/StatsReport.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace varnello::cli {
namespace {

using Json = nlohmann::ordered_json;

constexpr double kMay1Noon = 44317.5;  // 2021-05-01T12:00:00.000

// Two series made by hand: one with every kind of figure and a step, one of a single point.
std::vector<SeriesDrift> handMade() {
    // This series sets every figure except the slope's confidence interval and the day-to-day
    // spread, so those two must come out absent in every format.
    SeriesDrift stepped;
    stepped.instrument = "\xC9M \"1\", x";  // table bytes: a quote, a comma, a non-ASCII letter
    stepped.amplifier = 3;
    DriftAnalysis& a = stepped.analysis;
    // Offsets of 0.5 and 0.75 day from kMay1Noon land at midnight and 06:00 on 2021-05-02, which
    // the expected step, segment and "last" dates rely on.
    a.points = {{kMay1Noon, 1.0}, {kMay1Noon + 0.5, 1.00002}, {kMay1Noon + 0.75, 1.000021}};
    a.outlier = {false, false, true};
    a.outliers = 1;
    a.figures.n = 3;
    a.figures.first = kMay1Noon;
    a.figures.last = kMay1Noon + 0.75;
    // 0.1 + 0.2 is the double 0.30000000000000004, not 0.3, so an exact match of the written value
    // proves that no digits were lost.
    a.figures.mean = 0.1 + 0.2;
    a.figures.sdPpm = 1.0 / 3;
    a.figures.robustSdPpm = 2.5;
    a.figures.slopePpmPerYear = -12.3456;
    a.figures.maxJumpPpm = 7.0;
    // The step is dated at the second point, kMay1Noon + 0.5, with a size of 25.5 ppm; its true
    // flag is written as "explained": true in JSON and as "yes" in text.
    a.steps = {{1, kMay1Noon + 0.5, 25.5, true}};
    SeriesFigures before;
    before.n = 1;
    before.mean = 1.0;
    SeriesFigures after;
    after.n = 2;
    after.mean = 1.0000205;
    after.sdPpm = 0.70710678118654757;
    // The index pairs 0,1 and 1,3 give segments of one and two points, matching their n. The
    // second segment's ServiceMark at kMay1Noon + 0.25 is 18:00 on May 1, which is before that
    // segment's first point at midnight.
    a.segments = {{0, 1, before, {}}, {1, 3, after, ServiceMark{kMay1Noon + 0.25, "Board change"}}};

    SeriesDrift single;
    single.instrument = "TRI";
    // A negative amplifier checks that the sign passes through unchanged in all three formats.
    single.amplifier = -1;
    single.analysis.points = {{kMay1Noon, 1.0125}};
    single.analysis.outlier = {false};
    single.analysis.figures.n = 1;
    single.analysis.figures.first = kMay1Noon;
    single.analysis.figures.last = kMay1Noon;
    single.analysis.figures.mean = 1.0125;
    // The lone segment reuses the series' own figures, so its mean 1.0125 and absent spreads
    // reappear in the segment table.
    single.analysis.segments = {{0, 1, single.analysis.figures, {}}};
    return {stepped, single};
}

// Renders into a string so each test can parse or compare the whole report; the bool asks for
// steps and segments as well.
std::string print(const std::vector<SeriesDrift>& series, StatsFormat format, bool steps) {
    std::ostringstream out;
    printStatsReport(series, format, steps, out);
    return out.str();
}

// The key order expected in every series object; the same names, in the same order, form the CSV
// header.
const std::vector<std::string> kKeys = {"instrument",
                                        "amplifier",
                                        "n",
                                        "first",
                                        "last",
                                        "mean",
                                        "sd_ppm",
                                        "robust_sd_ppm",
                                        "slope_ppm_per_year",
                                        "slope_ci95_ppm_per_year",
                                        "day_to_day_ppm",
                                        "max_jump_ppm",
                                        "outliers"};

// ordered_json keeps keys in the order they were parsed, which is what gives the order assertions
// their meaning.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    return keys;
}

TEST(StatsReport, JsonHasTheKeysInOrderExactNumbersAndNulls) {
    const std::string text = print(handMade(), StatsFormat::Json, false);
    const Json json = Json::parse(text);
    ASSERT_EQ(json.size(), 2u);
    for (const Json& object : json)
        EXPECT_EQ(keysOf(object), kKeys);

    const Json& stepped = json[0];
    EXPECT_EQ(stepped["instrument"], "\u00C9M \"1\", x");
    EXPECT_EQ(stepped["amplifier"], 3);
    // The amplifier must be written as an integer literal, not as a floating value such as 3.0.
    EXPECT_TRUE(stepped["amplifier"].is_number_integer());
    EXPECT_EQ(stepped["n"], 3);
    EXPECT_EQ(stepped["first"], "2021-05-01T12:00:00.000");
    // 44317.5 + 0.75 days is 44318.25, which is 06:00 on the next day.
    EXPECT_EQ(stepped["last"], "2021-05-02T06:00:00.000");
    EXPECT_EQ(stepped["mean"].get<double>(), 0.1 + 0.2);
    EXPECT_EQ(stepped["sd_ppm"].get<double>(), 1.0 / 3);
    EXPECT_EQ(stepped["slope_ppm_per_year"].get<double>(), -12.3456);
    EXPECT_TRUE(stepped["slope_ci95_ppm_per_year"].is_null());
    EXPECT_TRUE(stepped["day_to_day_ppm"].is_null());
    EXPECT_EQ(stepped["outliers"], 1);
    // Seventeen significant digits, so that every figure reads back as the same double.
    EXPECT_NE(text.find("\"mean\": 0.30000000000000004"), std::string::npos) << text;
    // 1.0 / 3 written with seventeen significant digits is 0.33333333333333331; the search
    // includes the key and space to pin the exact text.
    EXPECT_NE(text.find("\"sd_ppm\": 0.33333333333333331"), std::string::npos) << text;

    const Json& single = json[1];
    EXPECT_EQ(single["amplifier"], -1);
    // With one point, first and last are the same timestamp.
    EXPECT_EQ(single["first"], single["last"]);
    // One point gives no spread, slope or jump, and each must be written as null rather than as
    // zero.
    for (const char* key : {"sd_ppm", "robust_sd_ppm", "slope_ppm_per_year",
                            "slope_ci95_ppm_per_year", "day_to_day_ppm", "max_jump_ppm"})
        EXPECT_TRUE(single[key].is_null()) << key;
}

TEST(StatsReport, JsonWithStepsAddsStepsAndSegmentsAfterTheFigures) {
    const Json json = Json::parse(print(handMade(), StatsFormat::Json, true));
    // Steps and segments follow the figure keys in every series, including one that has no steps.
    std::vector<std::string> keys = kKeys;
    keys.push_back("steps");
    keys.push_back("segments");
    EXPECT_EQ(keysOf(json[0]), keys);
    EXPECT_EQ(keysOf(json[1]), keys);

    const Json& steps = json[0]["steps"];
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(keysOf(steps[0]), (std::vector<std::string>{"date", "size_ppm", "explained"}));
    // The step's date is kMay1Noon + 0.5, midnight of May 2.
    EXPECT_EQ(steps[0]["date"], "2021-05-02T00:00:00.000");
    EXPECT_EQ(steps[0]["size_ppm"].get<double>(), 25.5);
    EXPECT_EQ(steps[0]["explained"], true);

    const Json& segments = json[0]["segments"];
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(keysOf(segments[0]), (std::vector<std::string>{"from", "to", "n", "mean", "sd_ppm",
                                                             "slope_ppm_per_year"}));
    // A segment runs from its first point's date to its last point's.
    EXPECT_EQ(segments[0]["from"], "2021-05-01T12:00:00.000");
    EXPECT_EQ(segments[0]["to"], "2021-05-01T12:00:00.000");
    // A one-point segment has no standard deviation, so sd_ppm is null.
    EXPECT_TRUE(segments[0]["sd_ppm"].is_null());
    EXPECT_EQ(segments[1]["from"], "2021-05-02T00:00:00.000");
    EXPECT_EQ(segments[1]["to"], "2021-05-02T06:00:00.000");
    EXPECT_EQ(segments[1]["n"], 2);
    EXPECT_EQ(segments[1]["mean"].get<double>(), 1.0000205);
    // The second segment's figures leave the slope unset, and the unset value is written as null.
    EXPECT_TRUE(segments[1]["slope_ppm_per_year"].is_null());
    // Only a segment that a service event starts names it.
    EXPECT_FALSE(segments[0].contains("event"));
    // The event object carries the ServiceMark's text as its kind and its date, kMay1Noon + 0.25,
    // which is 18:00.
    EXPECT_EQ(segments[1]["event"],
              Json::parse(R"({"kind": "Board change", "date": "2021-05-01T18:00:00.000"})"));

    // The single series still gets an empty steps array and exactly one segment.
    EXPECT_TRUE(json[1]["steps"].empty());
    EXPECT_EQ(json[1]["segments"].size(), 1u);
}

TEST(StatsReport, CsvHasTheSameColumnsQuotesTextAndLeavesAbsentFiguresEmpty) {
    // Text containing a quote or a comma is wrapped in quotes, with inner quotes doubled ("1"
    // becomes ""1""). -12.3456 shows as -12.345599999999999 at seventeen digits, 7.0 prints as 7,
    // and absent figures leave their cells empty.
    const std::string expected =
        "instrument,amplifier,n,first,last,mean,sd_ppm,robust_sd_ppm,slope_ppm_per_year,"
        "slope_ci95_ppm_per_year,day_to_day_ppm,max_jump_ppm,outliers\n"
        "\"\u00C9M \"\"1\"\", x\",3,3,2021-05-01T12:00:00.000,2021-05-02T06:00:00.000,"
        "0.30000000000000004,0.33333333333333331,2.5,-12.345599999999999,,,7,1\n"
        "TRI,-1,1,2021-05-01T12:00:00.000,2021-05-01T12:00:00.000,1.0125,,,,,,,0\n";
    EXPECT_EQ(print(handMade(), StatsFormat::Csv, false), expected);
    // Steps and segments have no place in CSV.
    EXPECT_EQ(print(handMade(), StatsFormat::Csv, true), expected);
}

// Every column is padded to its widest cell, and absent figures print as "-". The mean is shown in
// its shortest form (0.30000000000000004 as 0.3, 1.0 as 1), while ppm figures get three decimals.
// Each series' steps and segments follow it, indented, with "steps: none" when there are none. The
// event column appears only in a segment table where some segment has an event.
TEST(StatsReport, TextIsAnAlignedTableWithRoundedFiguresAndItsStepsBelowEachSeries) {
    // clang-format off
    const std::string expected = R"(instrument  amplifier  n  first                    last                       mean  sd ppm  robust sd ppm  slope ppm/year  ci95 ppm/year  day-to-day ppm  max jump ppm  outliers
ÉM "1", x           3  3  2021-05-01T12:00:00.000  2021-05-02T06:00:00.000     0.3   0.333          2.500         -12.346              -               -         7.000         1
    steps:
      date                     size ppm  explained
      2021-05-02T00:00:00.000    25.500        yes
    segments:
      from                     to                       n       mean  sd ppm  slope ppm/year  event
      2021-05-01T12:00:00.000  2021-05-01T12:00:00.000  1          1       -               -  -
      2021-05-02T00:00:00.000  2021-05-02T06:00:00.000  2  1.0000205   0.707               -  Board change 2021-05-01T18:00:00.000
TRI                -1  1  2021-05-01T12:00:00.000  2021-05-01T12:00:00.000  1.0125       -              -               -              -               -             -         0
    steps: none
    segments:
      from                     to                       n    mean  sd ppm  slope ppm/year
      2021-05-01T12:00:00.000  2021-05-01T12:00:00.000  1  1.0125       -               -
)";
    // clang-format on
    EXPECT_EQ(print(handMade(), StatsFormat::Text, true), expected);
}

// Gains near the ends of the double range overflow the figures; JSON has no text for them.
TEST(StatsReport, FiguresThatAreNotFiniteAreWrittenAsAbsent) {
    // Copies the single-point series so that only the figures set below differ from its known
    // output.
    std::vector<SeriesDrift> series = {handMade()[1]};
    SeriesFigures& figures = series[0].analysis.figures;
    // 1e300 is large but finite, so it must still be written.
    figures.mean = 1e300;
    figures.sdPpm = std::numeric_limits<double>::quiet_NaN();
    figures.maxJumpPpm = std::numeric_limits<double>::infinity();
    figures.robustSdPpm = 2.0;

    const Json json = Json::parse(print(series, StatsFormat::Json, false));
    EXPECT_TRUE(json[0]["sd_ppm"].is_null());
    EXPECT_TRUE(json[0]["max_jump_ppm"].is_null());
    EXPECT_EQ(json[0]["robust_sd_ppm"], 2.0);
    EXPECT_EQ(json[0]["mean"], 1e300);
    const std::string csv = print(series, StatsFormat::Csv, false);
    // The NaN spread and the infinite jump leave empty cells, while 1e300 is written at seventeen
    // digits as 1.0000000000000001e+300.
    EXPECT_EQ(csv.substr(csv.find('\n') + 1),
              "TRI,-1,1,2021-05-01T12:00:00.000,2021-05-01T12:00:00.000,1.0000000000000001e+300,,"
              "2,,,,,0\n");
    const std::string text = print(series, StatsFormat::Text, false);
    // Neither non-finite value may reach the text table in any spelling containing nan or inf.
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
}

TEST(StatsReport, NoSeriesIsAnEmptyArrayTheHeaderAloneOrALineSayingSo) {
    // With no series, the JSON is an empty array even when steps are asked for.
    EXPECT_EQ(print({}, StatsFormat::Json, true), "[]\n");
    EXPECT_EQ(print({}, StatsFormat::Csv, false),
              "instrument,amplifier,n,first,last,mean,sd_ppm,robust_sd_ppm,slope_ppm_per_year,"
              "slope_ci95_ppm_per_year,day_to_day_ppm,max_jump_ppm,outliers\n");
    // The text format replaces an empty table with a single sentence.
    EXPECT_EQ(print({}, StatsFormat::Text, false), "No calibration lies in the range.\n");
}

}  // namespace
}  // namespace varnello::cli
