// varnello-cli gain-at: the calibration valid at a time in each format, a run list read from a
// CSV, and the argument and file errors with their exit statuses.

#include <gtest/gtest.h>

#include <fstream>

#include "cli/CliTestSupport.h"
#include "common/IsoDateText.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/packet/TableFiles.h"
#include "support/ScratchFolder.h"

namespace varnello::cli {
namespace {

class GainAtCommand : public ::testing::Test {
  protected:
    // Writes five calibration records directly into a gain table file, so every test reads the
    // same file through the command.
    void SetUp() override {
        // TRI amplifiers 1 and 2 calibrated on 2 and 4 January 2024 at 10:00; amplifier 2
        // again on 4 January, later in the table (the later record wins).
        Table table("GainData", gainDataFields());
        table.assign(RecordStore(gainDataFields()));
        const struct {
            const char* when;
            int32_t amplifier;
            double gain;
        } readings[] = {{"2024-01-02T10:00", 1, 1.5},
                        {"2024-01-04T10:00", 1, 2.5},
                        {"2024-01-02T10:00", 2, 0.5},
                        {"2024-01-04T10:00", 2, 0.75},
                        {"2024-01-04T10:00", 2, 0.8}};
        for (const auto& r : readings) {
            table.append();
            table.setString(0, "TRI");
            // The stored time is the start of what the text denotes, so "2024-01-04T10:00" is
            // stored at 10:00:00.000.
            table.setDateTime(1, fromMilliseconds(rangeStart(*parseIsoDateTime(r.when))));
            table.setInteger(2, r.amplifier);
            table.setFloat(3, r.gain);
            table.post();
        }
        TableFiles().write(table, file);
    }
    // Puts "gain-at FILE --instrument TRI" before `more`, so tests vary only the amplifier, the
    // time and the format.
    CliRun gainAt(std::vector<std::string> more) {
        std::vector<std::string> args{"gain-at", file.string(), "--instrument", "TRI"};
        args.insert(args.end(), more.begin(), more.end());
        return run(args);
    }
    testing_support::ScratchFolder scratch{"varnello-gain-at"};
    std::filesystem::path file = scratch.path() / "GainData.xml";
};

TEST_F(GainAtCommand, GivesTheCalibrationValidAtATimeInEachFormat) {
    // At 22:00 on the 3rd, the latest calibration of both amplifiers is the one at 10:00 on the
    // 2nd. That is 36 hours earlier, hence "1.5 days before".
    const CliRun text = gainAt({"--amplifier", "all", "--at", "2024-01-03T22:00"});
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(text.out,
              "2024-01-03T22:00:00.000 TRI/1: 1.5, calibrated 2024-01-02T10:00:00.000, 1.5 days "
              "before\n"
              "2024-01-03T22:00:00.000 TRI/2: 0.5, calibrated 2024-01-02T10:00:00.000, 1.5 days "
              "before\n");
    // The line runs from 1.5 at 2 January 10:00 to 2.5 at 4 January 10:00. 22:00 on the 3rd lies
    // 36 of those 48 hours along, so the gain is 1.5 + 0.75 × 1.0 = 2.25. The calibrated and age
    // columns still name the earlier record.
    EXPECT_EQ(
        gainAt({"--amplifier", "1", "--at", "2024-01-03T22:00", "--interpolate", "--format", "csv"})
            .out,
        "time,instrument,amplifier,gain,calibrated,age_days\n"
        "2024-01-03T22:00:00.000,TRI,1,2.25,2024-01-02T10:00:00.000,1.5\n");
    // A time before every calibration still exits 0. Its JSON row has null gain, calibrated and
    // age, plus a reason naming the first calibration.
    EXPECT_EQ(gainAt({"--amplifier", "2", "--at", "2024-01-01", "--format", "json"}).out,
              "[\n  {\"time\": \"2024-01-01T00:00:00.000\", \"instrument\": \"TRI\", "
              "\"amplifier\": 2, \"gain\": null, \"calibrated\": null, \"age_days\": null, "
              "\"reason\": \"before the first calibration (2024-01-02T10:00:00.000)\"}\n]\n");
}

// A service event between two calibrations ends the straight line between them.
TEST_F(GainAtCommand, InterpolatesNeverAcrossAServiceEvent) {
    const std::string log = (scratch.path() / "ServiceLog.xml").string();
    // The event is logged for amplifier 0, yet it still cuts the line of amplifier 1 in the test
    // below.
    ASSERT_EQ(run({"events", log, "--add", "--instrument", "TRI", "--amplifier", "0", "--at",
                   "2024-01-03T12:00", "--kind", "Board change"})
                  .code,
              0);
    const std::vector<std::string> ask{"--amplifier",   "1",        "--at", "2024-01-03T22:00",
                                       "--interpolate", "--format", "csv"};
    std::vector<std::string> withEvents = ask;
    withEvents.insert(withEvents.end(), {"--events", log});
    EXPECT_EQ(gainAt(ask).out,
              "time,instrument,amplifier,gain,calibrated,age_days\n"
              "2024-01-03T22:00:00.000,TRI,1,2.25,2024-01-02T10:00:00.000,1.5\n");
    // The board change at 12:00 on the 3rd lies between the two calibrations. With the log given,
    // the answer falls back to the last calibration's 1.5.
    EXPECT_EQ(gainAt(withEvents).out,
              "time,instrument,amplifier,gain,calibrated,age_days\n"
              "2024-01-03T22:00:00.000,TRI,1,1.5,2024-01-02T10:00:00.000,1.5\n");
}

TEST_F(GainAtCommand, ReadsARunListAndTakesTheLaterOfEqualCalibrations) {
    // The non-time first line "run,sample" is accepted. So are the blank line in the middle and a
    // quoted time with a space in place of the T.
    std::ofstream(scratch.path() / "runs.csv")
        << "run,sample\n\"2024-01-04 10:00:00\",std\n\n2024-01-01T09:00,blank\n";
    const CliRun answer = gainAt(
        {"--amplifier", "2", "--times", (scratch.path() / "runs.csv").string(), "--format", "csv"});
    ASSERT_EQ(answer.code, 0) << answer.err;
    // Amplifier 2 has two records at 4 January 10:00, and the later one in the table (0.8) is
    // taken, with age 0. The 1 January time precedes every calibration, so CSV leaves its gain,
    // calibrated and age fields empty.
    EXPECT_EQ(answer.out,
              "time,instrument,amplifier,gain,calibrated,age_days\n"
              "2024-01-04T10:00:00.000,TRI,2,0.8,2024-01-04T10:00:00.000,0\n"
              "2024-01-01T09:00:00.000,TRI,2,,,\n");
}

TEST_F(GainAtCommand, RefusesWhatItCannotAnswer) {
    std::ofstream(scratch.path() / "bad.csv") << "2024-01-04\nyesterday\n";
    const struct {
        std::vector<std::string> args;
        int code;
        const char* message;
    } cases[] = {
        {{"--amplifier", "1"}, 2, "usage: varnello-cli gain-at"},
        {{"--at", "2024-01-04"}, 2, "usage: varnello-cli gain-at"},
        {{"--amplifier", "x", "--at", "2024-01-04"}, 2, "--amplifier 'x' is neither"},
        {{"--amplifier", "1", "--at", "soon"}, 2, "--at 'soon' is not an ISO 8601 date"},
        {{"--amplifier", "1", "--at", "2024-01-04", "--format", "xml"}, 2, "--format 'xml'"},
        {{"--amplifier", "7", "--at", "2024-01-04"}, 1, "holds no calibration of TRI amplifier 7"},
        {{"--amplifier", "1", "--times", (scratch.path() / "bad.csv").string()},
         1,
         "bad.csv line 2: 'yesterday' is not an ISO 8601 date or date-time"},
        {{"--amplifier", "1", "--times", (scratch.path() / "none.csv").string()}, 1, "none.csv"},
    };
    // Usage errors exit 2 and failures to answer exit 1. In every case nothing may reach standard
    // output.
    for (const auto& c : cases) {
        const CliRun refused = gainAt(c.args);
        EXPECT_EQ(refused.code, c.code) << c.message;
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
        EXPECT_TRUE(refused.out.empty());
    }
}

}  // namespace
}  // namespace varnello::cli
