// varnello-cli check, as a monitoring system runs it: one status line and the exit status of
// each verdict of the latest calibration, and UNKNOWN for every error.

#include <gtest/gtest.h>

#include <fstream>

#include "cli/CliTestSupport.h"
#include "common/DateTimeValue.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/packet/TableFiles.h"
#include "support/ScratchFolder.h"

namespace varnello::cli {
namespace {

class CheckCommand : public ::testing::Test {
  protected:
    // TRI amplifier 3: 20 daily calibrations on a straight line from serial day 45,000, then
    // one more, `lastPpm` off the line; noise of +-`noisePpm` alternating before it.
    std::string gainFile(double lastPpm, double noisePpm = 0) {
        Table table("GainData", gainDataFields());
        table.assign(RecordStore(gainDataFields()));
        for (int day = 0; day <= 20; ++day) {
            const double line = 1.0 + 1e-7 * day;
            const double ppm = day == 20 ? lastPpm : (day % 2 == 0 ? noisePpm : -noisePpm);
            table.append();
            table.setString(0, "TRI");
            table.setDateTime(1, 45'000 + day);
            table.setInteger(2, 3);
            table.setFloat(3, line * (1 + ppm * 1e-6));
            table.post();
        }
        const std::string file = (scratch.path() / "GainData.xml").string();
        TableFiles().write(table, file);
        return file;
    }
    std::string settings(const std::string& name, const std::string& text) {
        const std::string file = (scratch.path() / name).string();
        std::ofstream(file) << "[Drift analysis]\n" << text;
        return file;
    }
    testing_support::ScratchFolder scratch{"varnello-check"};
};

TEST_F(CheckCommand, EachVerdictHasItsStatusLineAndExitStatus) {
    const std::string fixedLimits = settings("fixed.ini", "Warning ppm=5\nAction ppm=8\n");
    const struct {
        double lastPpm;
        int code;
        const char* line;
    } cases[] = {
        {1.0, 0, "GAIN OK - 1 amplifier within limits | 'TRI/3'=1ppm;5;8\n"},
        {7.4, 1, "GAIN WARNING - TRI/3 +7.4 ppm (warning 5.0, action 8.0) | 'TRI/3'=7.4ppm;5;8\n"},
        {-9.0, 2, "GAIN CRITICAL - TRI/3 -9.0 ppm (warning 5.0, action 8.0) | 'TRI/3'=-9ppm;5;8\n"},
    };
    for (const auto& c : cases) {
        const CliRun checked = run({"check", gainFile(c.lastPpm), "--settings", fixedLimits});
        EXPECT_EQ(checked.code, c.code) << c.lastPpm;
        EXPECT_EQ(checked.out, c.line);
    }
    // Multiples of the segment's scatter by default, 2 and 3 sigma: noise of +-1 ppm has a
    // robust scatter of 1.4826 * 1 ppm about a straight line; the segment's line here also
    // leans towards its latest calibration, 4 ppm off, which widens the scatter to 2 ppm.
    const CliRun sigma = run({"check", gainFile(4.0, 1.0), "--settings", settings("none.ini", "")});
    EXPECT_EQ(sigma.code, 1) << sigma.out;
    EXPECT_TRUE(sigma.out.starts_with("GAIN WARNING - TRI/3 +4.")) << sigma.out;
    EXPECT_NE(sigma.out.find("(warning 4.0, action 5.9)"), std::string::npos) << sigma.out;

    // Of several amplifiers in the worst state, the one furthest beyond its action limit is
    // named; the others are counted.
    const struct {
        int32_t amplifier;
        double lastPpm;
    } others[] = {{1, 12.0}, {2, -20.0}, {4, 6.0}};
    {
        Table both("GainData", gainDataFields());
        both.assign(TableFiles().read(gainFile(9.0), both.declaredFields()));
        for (const auto& other : others) {
            for (int day = 0; day <= 20; ++day) {
                both.append();
                both.setString(0, "TRI");
                both.setDateTime(1, 45'000 + day);
                both.setInteger(2, other.amplifier);
                both.setFloat(3, 1.0 + 1e-7 * day + (day == 20 ? other.lastPpm * 1e-6 : 0));
                both.post();
            }
        }
        TableFiles().write(both, (scratch.path() / "four.xml").string());
    }
    const CliRun several =
        run({"check", (scratch.path() / "four.xml").string(), "--settings", fixedLimits});
    EXPECT_EQ(several.code, 2);
    EXPECT_TRUE(several.out.starts_with(
        "GAIN CRITICAL - TRI/2 -20.0 ppm (warning 5.0, action 8.0), 2 more | 'TRI/1'=12ppm;5;8"))
        << several.out;

    // A service event three days before the latest calibration starts its segment afresh:
    // too few calibrations before it for a verdict.
    const std::string log = (scratch.path() / "ServiceLog.xml").string();
    ASSERT_EQ(run({"events", log, "--add", "--instrument", "TRI", "--amplifier", "3", "--at",
                   "2023-04-01", "--kind", "Board change"})
                  .code,
              0);
    const CliRun afterEvent =
        run({"check", gainFile(7.4), "--settings", fixedLimits, "--events", log});
    EXPECT_EQ(afterEvent.code, 3) << afterEvent.out;
    EXPECT_TRUE(afterEvent.out.starts_with("GAIN UNKNOWN - TRI/3 has no verdict"))
        << afterEvent.out;
}

TEST_F(CheckCommand, EveryErrorIsUnknown) {
    const std::string file = gainFile(1.0);
    const std::string fixedLimits = settings("fixed.ini", "Warning ppm=5\nAction ppm=8\n");
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"check"}, "GAIN UNKNOWN - usage: varnello-cli check FILE"},
        {{"check", file, "--amplifier", "x", "--settings", fixedLimits},
         "GAIN UNKNOWN - --amplifier 'x' is neither"},
        {{"check", (scratch.path() / "none.xml").string(), "--settings", fixedLimits},
         "GAIN UNKNOWN - Cannot open file"},
        {{"check", file, "--instrument", "NEP", "--settings", fixedLimits},
         "GAIN UNKNOWN - " + file + " holds no calibration to check"},
        {{"check", file, "--since", "2030-01-01", "--settings", fixedLimits},
         "GAIN UNKNOWN - TRI/3 has no calibration since 2030-01-01T00:00:00.000"},
        {{"check", file, "--settings",
          settings("reversed.ini", "Warning sigma=3\nAction sigma=2\n")},
         "GAIN UNKNOWN - The setting [Drift analysis] Action sigma lies not above the warning"},
        {{"check", file, "--settings", settings("five.ini", "Warning ppm=five\nAction ppm=8\n")},
         "GAIN UNKNOWN - The setting [Drift analysis] Warning ppm='five' is not a number"},
    };
    for (const auto& c : cases) {
        const CliRun checked = run(c.args);
        EXPECT_EQ(checked.code, 3) << c.line;
        EXPECT_TRUE(checked.out.starts_with(c.line)) << checked.out;
    }
}

}  // namespace
}  // namespace varnello::cli
