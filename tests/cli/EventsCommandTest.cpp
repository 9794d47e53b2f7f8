// varnello-cli events: a service log file made and listed, and what it refuses.

#include <gtest/gtest.h>

#include <filesystem>

#include "cli/CliTestSupport.h"
#include "support/ScratchFolder.h"

namespace varnello::cli {
namespace {

class EventsCommand : public ::testing::Test {
  protected:
    // Runs "events FILE --add" followed by `more`, so each case passes only the event's own
    // options.
    CliRun add(std::vector<std::string> more) {
        std::vector<std::string> args{"events", file, "--add"};
        args.insert(args.end(), more.begin(), more.end());
        return run(args);
    }
    testing_support::ScratchFolder scratch{"varnello-events"};
    // Built after scratch because members are initialised in declaration order. The log lives
    // inside the scratch folder, so no test sees another test's file.
    std::string file = (scratch.path() / "ServiceLog.xml").string();
};

TEST_F(EventsCommand, EventsAreAddedToTheFileAndListed) {
    // A log that does not exist lists as the CSV header line alone.
    EXPECT_EQ(run({"events", file}).out, "MachineID,Amplifier,EventDateTime,Kind,Note\n");
    EXPECT_FALSE(std::filesystem::exists(file));  // listing an absent log writes nothing
    const CliRun first = add({"--instrument", "TRI", "--amplifier", "3", "--at", "2024-03-01T10:00",
                              "--kind", "Board change", "--note", "S/N 4471, \"new\""});
    ASSERT_EQ(first.code, 0) << first.err;
    // The minutes-only time is echoed with seconds and milliseconds filled in as zeros.
    EXPECT_EQ(first.out, "Event added: TRI amplifier 3 2024-03-01T10:00:00.000 Board change.\n");
    ASSERT_EQ(
        add({"--instrument", "TRI", "--amplifier", "0", "--at", "2024-05-02", "--kind", "Bake-out"})
            .code,
        0);
    // The note's comma and quotes come out CSV-style, wrapped in quotes with each inner quote
    // doubled. The second event was given a date alone, so it starts at midnight, and with no
    // --note it ends in an empty field.
    EXPECT_EQ(run({"events", file}).out,
              "MachineID,Amplifier,EventDateTime,Kind,Note\n"
              "TRI,3,2024-03-01T10:00:00.000,Board change,\"S/N 4471, \"\"new\"\"\"\n"
              "TRI,0,2024-05-02T00:00:00.000,Bake-out,\n");
    // A table file like the others: its change log holds the two inserts.
    EXPECT_EQ(run({"dump-table", "--log", file}).out, "1,0,4\n2,0,4\n");
}

TEST_F(EventsCommand, RefusesWhatTheLogCannotHold) {
    const struct {
        std::vector<std::string> args;
        int code;
        const char* message;
    } cases[] = {
        {{"--instrument", "TRI", "--amplifier", "3", "--at", "2024-03-01"}, 2, "usage:"},
        {{"--instrument", "TRI", "--amplifier", "-1", "--at", "2024-03-01", "--kind", "Note"},
         2,
         "--amplifier '-1' is not an amplifier number"},
        {{"--instrument", "TRI", "--amplifier", "1", "--at", "March", "--kind", "Note"},
         2,
         "--at 'March' is not an ISO 8601 date"},
        {{"--instrument", "TRI", "--amplifier", "1", "--at", "2024-03-01", "--kind",
          "A kind of more than twenty characters"},
         2,
         "--kind 'A kind of more than twenty characters' is longer than 20 characters"},
        {{"--instrument", "TRI", "--amplifier", "1", "--at", "2024-03-01", "--kind", ""},
         2,
         "--kind is empty"},
        {{"--instrument", "TRI", "--amplifier", "1", "--at", "2024-03-01", "--kind", "Note",
          "--note", std::string(256, 'x')},
         2,
         "longer than 255 characters"},
    };
    // Each refused add must exit with the case's status and name its fault somewhere on standard
    // error.
    for (const auto& c : cases) {
        const CliRun refused = add(c.args);
        EXPECT_EQ(refused.code, c.code) << c.message;
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
    }
    // None of the refused adds may create the log, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(run({"events", file, "--kind", "Note"}).code, 2);  // options without --add
}

}  // namespace
}  // namespace varnello::cli
