/*
 * Runs varnello-cli in process through run and checks the help text, the version line, the
 * built-in tables printed as CSV, and an unknown table reported on standard error with exit code
 * 1.
 */
#include "cli/CliTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

#include "Version.h"

namespace varnello::cli {
namespace {

// Splits printed text at newlines; a final newline adds no empty line, so each count below is the
// header plus the rows.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

TEST(Cli, HelpListsTheCommands) {
    const CliRun r = run({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("builtin TABLE"), std::string::npos);
    EXPECT_NE(r.out.find("--version"), std::string::npos);
}

TEST(Cli, VersionPrintsTheProgramsVersion) {
    const CliRun r = run({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "varnello-cli " VARNELLO_VERSION "\n");
    EXPECT_EQ(r.err, "");
}

TEST(Cli, BuiltinPrintsEachTableAsCsv) {
    const auto logDetails = lines(run({"builtin", "LogDetails"}).out);
    // 11 lines: the header and 10 rows, one per amplifier.
    ASSERT_EQ(logDetails.size(), 11u);
    EXPECT_EQ(logDetails[0], "SoftwareID,ColumnLetter,ColumnNumber,AmplifierNumber");
    EXPECT_EQ(logDetails[1], "Triton,C,3,1");
    EXPECT_EQ(logDetails[10], "Triton,L,12,10");

    const auto gain = lines(run({"builtin", "GainData"}).out);
    // 651 lines: the header and 650 rows.
    ASSERT_EQ(gain.size(), 651u);
    EXPECT_EQ(gain[0], "MachineID,GainDateTime,Amplifier,GainValue,iRow");
    EXPECT_EQ(gain[1].substr(0, 29), "TRI,2002-02-19T00:00:00.000,1");
    EXPECT_EQ(gain[650].substr(0, 30), "TRI,2004-07-22T14:24:40.000,10");

    const auto graph = lines(run({"builtin", "GainDataGraph"}).out);
    ASSERT_EQ(graph.size(), 66u);
    EXPECT_EQ(graph[0], "GainDateTime,GainValue,iRow");

    // A table with no rows prints only its header line.
    EXPECT_EQ(run({"builtin", "MassSpecs"}).out, "MachineID,Machine\n");
}

TEST(Cli, UnknownTableIsAnErrorOnStandardError) {
    const CliRun r = run({"builtin", "Nope"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("Unknown table 'Nope'"), std::string::npos);
}

}  // namespace
}  // namespace varnello::cli
