// The workbook commands of varnello-cli, run in-process.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "cli/CliTestSupport.h"

namespace varnello::cli {
namespace {

// Folder of the fixture files, set when the tests are built.
const std::string kData = VARNELLO_TEST_DATA_DIR;

TEST(CliWorkbook, ReadWorkbookPrintsTheFirstSheetAsTabSeparatedLines) {
    // run executes the command in this process and hands back its exit code and its captured
    // standard output and error; err is printed only if the code check fails.
    const CliRun r = run({"read-workbook", kData + "/gains-biff8.xls"});
    EXPECT_EQ(r.code, 0) << r.err;
    // One line per row with cells joined by tabs. Dates stay raw serials such as 39448, and
    // booleans and errors print by name. Empty cells between values give empty fields, and a row
    // ends at its last cell, so the row that starts with 60 has four fields under a five-column
    // header.
    EXPECT_EQ(r.out,
              "Date\tTime\tAmp 1\tAmp 2\tOther\n"
              "39448\t0.5\t0.973619\t1.947238\tGain 1.0\n"
              "39449\t0.25\t-1.5\t1234.5678\t0.12345\n"
              "39450\t0.999988425925926\t\t\t39450.75\n"
              "60\t\tFALSE\t#DIV/0!\n"
              "2958465\t\t123456789012\t\tGr\xC3\xBC\xC3\x9F"
              "e \xE2\x82\xAC \xE2\x80\xA6\n");
}

TEST(CliWorkbook, ReadWorkbookListsAndChoosesSheets) {
    EXPECT_EQ(run({"read-workbook", kData + "/gains-biff7.xls", "--sheets"}).out,
              "Gains\nEmpty\nNotes \xC3\xA4\n");
    // Sheet numbers count from 1, so 3 is the third name listed. Its cell in column 28 follows 27
    // tabs.
    EXPECT_EQ(run({"read-workbook", kData + "/gains-biff7.xls", "--sheet", "3"}).out,
              "7\n\n\tsecond sheet\n" + std::string(27, '\t') + "TRUE\n");
    // The second sheet has no cells, so nothing at all is printed.
    EXPECT_EQ(run({"read-workbook", kData + "/gains-biff7.xls", "--sheet", "2"}).out, "");
    const CliRun bad = run({"read-workbook", kData + "/gains-biff7.xls", "--sheet", "9"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.err, "Sheet index 9 is out of range (the workbook has 3 sheets)\n");
}

TEST(CliWorkbook, AnUnreadableWorkbookIsAnErrorOnStandardError) {
    // A picture is neither a workbook nor text (text would read as CSV).
    const CliRun r = run({"read-workbook", kData + "/not-a-workbook.gif"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.err, "Cannot read workbook " + kData +
                         "/not-a-workbook.gif: it is not a workbook or text file\n");
    // Without a file the exit code is 2, apart from the 1 of a file that fails to read.
    EXPECT_EQ(run({"read-workbook"}).code, 2);
}

TEST(CliWorkbook, SerialToDate) {
    EXPECT_EQ(run({"serial-to-date", "39448"}).out, "2008-01-01\n");
    EXPECT_EQ(run({"serial-to-date", "60"}).out, "1900-02-28\n");
    EXPECT_EQ(run({"serial-to-date", "-693594"}).out, "0001-01-01\n");
    // 2958465 reads as a date in the first test while 2958466 is refused, and a negative serial
    // reaches year 1.
    for (const char* bad : {"2958466", "99999999999"}) {
        const CliRun r = run({"serial-to-date", bad});
        EXPECT_EQ(r.code, 1) << bad;
        EXPECT_EQ(r.err, "Invalid argument to date encode\n") << bad;
    }
    // Only whole serials are accepted.
    EXPECT_EQ(run({"serial-to-date", "1.5"}).code, 1);
}

TEST(CliWorkbook, ColumnNumber) {
    EXPECT_EQ(run({"column-number", "AB"}).out, "28\n");
    // Spaces around the letters are ignored and lower case counts as upper case; empty text gives
    // 0.
    EXPECT_EQ(run({"column-number", " k "}).out, "11\n");
    EXPECT_EQ(run({"column-number", ""}).out, "0\n");
}

}  // namespace
}  // namespace varnello::cli
