// varnello-cli import: the gain rows of a workbook written to a table file or merged into one,
// and errors that leave the output file alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/CliTestSupport.h"
#include "common/Cp1252.h"
#include "datastore/DataModule.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/packet/TableFiles.h"
#include "profile/MachinePaths.h"
#include "support/ScratchFolder.h"
#include "support/WorkbookWriter.h"

namespace varnello::cli {
namespace {

namespace fs = std::filesystem;

// Reads the file as raw bytes, so a comparison notices any change, line endings included.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ImportCommand : public testing::Test {
  protected:
    // Row and column numbers given to the writer count from 0. So number(1, ...) fills spreadsheet
    // row 2, the first row the tests import, and column 0 is A.
    void SetUp() override {
        // Sheet 1 is a decoy; sheet 2 holds a header, gains in rows 2 to 3, and in row 5
        // (below an empty row) a date past the year 9999; sheet 3 only a header.
        xls::WorkbookStreamWriter writer;
        writer.addSheet("Other");
        writer.number(1, 0, 1);
        writer.addSheet("Gains");
        writer.text(0, 0, "Date");
        // Serial 39448 with the time 0.5 in column B is read as 2008-01-01T12:00, as the dump in
        // the first test shows.
        writer.number(1, 0, 39448);
        writer.number(1, 1, 0.5);
        writer.number(1, 2, 0.97);
        writer.number(1, 3, 1.5);
        writer.number(2, 0, 39449);
        // Time 0 puts row 3 at midnight. Its column D stays empty, and the import stores that as
        // gain 0 for amplifier 2.
        writer.number(2, 1, 0);
        writer.number(2, 2, 0.98);
        // Index 4 is spreadsheet row 5, which leaves row 4 empty. An import with --out that
        // reaches this row fails on its date, while a merge already stops at the empty row 4.
        writer.number(4, 0, 2958466);
        writer.addSheet("Header only");
        writer.text(0, 0, "Date");
        // xls::compoundFile turns the writer's stream into the bytes written to gains.xls.
        const std::vector<uint8_t> file = xls::compoundFile(writer.stream());
        std::ofstream(workbook, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));

        // Definitions C -> 1 and D -> 2 whose stored column numbers are stale.
        Table definitions("cdsLogDetails", logDetailsFields());
        definitions.assign(RecordStore(logDetailsFields()));
        // The second letter is lowercase "d" and both stored column numbers are 99. The imports
        // below still read columns C and D, so the letter decides, in either case.
        for (const auto& [letter, amplifier] : {std::pair{"C", 1}, std::pair{"d", 2}}) {
            definitions.append();
            definitions.setString(1, letter);
            definitions.setInteger(2, 99);
            definitions.setInteger(3, amplifier);
            definitions.post();
        }
        files.write(definitions, definitionsFile);
    }

    // A complete import of sheet 2 for NEP into `out`. Tests edit it by index: 3 is the
    // instrument, 5 and 7 the From and To rows, 9 the sheet, 11 the definitions, and the last two
    // the output option.
    std::vector<std::string> importArgs(const std::string& from, const std::string& to) const {
        return {"import",        workbook.string(),
                "--instrument",  "NEP",
                "--from",        from,
                "--to",          to,
                "--sheet",       "2",
                "--definitions", definitionsFile.string(),
                "--out",         out.string()};
    }

    testing_support::ScratchFolder scratch{"varnello-cli-import"};
    // Members are initialised in declaration order, so scratch already exists when these paths are
    // formed.
    const fs::path workbook = scratch / "gains.xls";
    const fs::path definitionsFile = scratch / "LogDetails.xml";
    const fs::path out = scratch / "GainData.xml";
    TableFiles files;
};

TEST_F(ImportCommand, WritesTheGainTableOfTheChosenSheetAndRows) {
    // Rows 2 to "last" take in rows 2 and 3. Each row gives one record per definition, with iRow
    // keeping the sheet row.
    const CliRun r = run(importArgs("2", "last"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(run({"dump-table", out.string()}).out,
              "MachineID,GainDateTime,Amplifier,GainValue,iRow\n"
              "NEP,2008-01-01T12:00:00.000,1,0.97,2\n"
              "NEP,2008-01-01T12:00:00.000,2,1.5,2\n"
              "NEP,2008-01-02T00:00:00.000,1,0.98,3\n"
              "NEP,2008-01-02T00:00:00.000,2,0,3\n");
    // The change log holds four inserts, one for each record written.
    EXPECT_EQ(run({"dump-table", "--log", out.string()}).out, "1,0,4\n2,0,4\n3,0,4\n4,0,4\n");

    // What Save to file writes after the same import in the program.
    Table gain("cdsGainData", gainDataFields());
    // Loading the command's file and writing it again through TableFiles must give the same bytes.
    // That shows the command writes what the program's own save would.
    files.load(gain, out);
    files.write(gain, scratch / "again.xml");
    EXPECT_EQ(readFile(out), readFile(scratch / "again.xml"));
}

// The key is stored as Windows-1252 text, whole: 20 characters fit, each a single byte.
TEST_F(ImportCommand, TheInstrumentKeyIsStoredInTheTablesCodePage) {
    // The euro sign takes three bytes in UTF-8 but one in Windows-1252. So the 18-character second
    // key is 20 bytes as given and 18 once converted.
    for (const std::string key : {"N\u00C9P", "\u20ACUROPE-TRITON-0001"}) {
        SCOPED_TRACE(key);
        std::vector<std::string> args = importArgs("2", "2");
        // Index 3 holds the instrument key.
        args[3] = key;
        const CliRun r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        Table gain("cdsGainData", gainDataFields());
        gain.assign(files.read(out, gain.declaredFields()));
        gain.first();
        // The table stores the key's Windows-1252 bytes, while dump-table prints it back in the
        // UTF-8 it was given.
        EXPECT_EQ(gain.asString(gain.fieldByName("MachineID")), utf8ToCp1252(key));
        const std::string csv = run({"dump-table", out.string()}).out;
        // The first data line must begin with the whole key and its comma.
        EXPECT_EQ(csv.substr(csv.find('\n') + 1, key.size() + 1), key + ",");
    }
}

TEST_F(ImportCommand, WithoutDefinitionsTakesTheMachineFoldersOrTheBuiltInOnes) {
    // One record per definition: the machine folder's when it holds any, else C to L for
    // amplifiers 1 to 10.
    const fs::path machineFile = MachinePaths::installed().tableFolder() / kLogDetailsFile;
    // Expects 10 definitions, C to L, unless the installed machine folder holds a non-empty
    // definitions file. In that case that file's record count is expected instead.
    size_t definitions = 10;
    if (fs::exists(machineFile) && fs::file_size(machineFile) > 0) {
        Table logDetails("cdsLogDetails", logDetailsFields());
        logDetails.assign(files.read(machineFile, logDetails.declaredFields()));
        definitions = logDetails.recordCount();
    }
    // There is no --definitions option here, so the command picks the definitions itself, and row
    // 2 alone gives one record per definition.
    const CliRun r = run({"import", workbook.string(), "--instrument", "TRI", "--from", "2", "--to",
                          "2", "--sheet", "2", "--out", out.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    Table gain("cdsGainData", gainDataFields());
    gain.assign(files.read(out, gain.declaredFields()));
    EXPECT_EQ(gain.recordCount(), definitions);
}

TEST_F(ImportCommand, AnErrorLeavesTheOutputFileAsItWas) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Returns the sheet-2, rows-2-to-3 import with the argument at `index` replaced by `value`.
    auto with = [&](int index, std::string value) {
        std::vector<std::string> args = importArgs("2", "3");
        args[static_cast<size_t>(index)] = std::move(value);
        return args;
    };
    // These all exit 1: row 5's date lies past year 9999; 65537 rows is one over the limit; From
    // follows To; the rows are given as words; sheet 4 is asked of 3; a file is missing; the
    // header-only sheet is empty at A2; the key has 21 characters; a character lies outside
    // Windows-1252; and a lone \xC3 byte is given.
    const Case cases[] = {
        {importArgs("2", "5"), "Row 5: Invalid argument to date encode"},
        {importArgs("1", "65537"), "Too many rows to import: 65537 (at most 65536)"},
        {importArgs("3", "2"), "Incorrect values entered for rows to import"},
        {importArgs("two", "3"), "Incorrect value entered for From row"},
        {importArgs("2", "end"), "Incorrect value entered for To row"},
        {with(9, "4"), "Sheet index 4 is out of range (the workbook has 3 sheets)"},
        {with(1, (scratch / "none.xls").string()),
         "Cannot read workbook " + (scratch / "none.xls").string() + ": No such file or directory"},
        {with(11, (scratch / "none.xml").string()),
         "Cannot open file " + (scratch / "none.xml").string() + ": No such file or directory"},
        {[&] {
             // Sheet 3 holds only its header in row 1, so "--to last" finds nothing from row 2 on.
             std::vector<std::string> args = with(9, "3");
             args[7] = "last";
             return args;
         }(),
         "--to last found no data: cell A2 of sheet 3 is empty"},
        {with(3, "NEPTUNE-IN-THE-LAB-21"),
         "--instrument 'NEPTUNE-IN-THE-LAB-21' is longer than 20 characters, the size of the "
         "gain table's MachineID"},
        {with(3, "N\u0416P"),
         "--instrument 'N\u0416P' holds a character that the tables' code page (Windows-1252) "
         "cannot hold"},
        {with(3, "N\xC3P"),
         "--instrument 'N\xC3P' holds a character that the tables' code page (Windows-1252) "
         "cannot hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case starts from known contents, so any write, even a truncation, shows as a
        // change.
        std::ofstream(out) << "old contents";
        const CliRun r = run(c.args);
        EXPECT_EQ(r.code, 1);
        // Standard error must be exactly the message and one newline.
        EXPECT_EQ(r.err, c.message + "\n");
        EXPECT_EQ(readFile(out), "old contents");
    }
    // Without --instrument the arguments are incomplete, a usage error with status 2 rather than
    // 1.
    EXPECT_EQ(run({"import", workbook.string(), "--from", "2", "--to", "3", "--out", "x"}).code, 2);
}

// Turns an import into a merge by replacing the trailing "--out PATH" pair with "--merge-into" and
// `into`. `args` must end in that pair.
std::vector<std::string> mergeArgs(std::vector<std::string> args, const fs::path& into) {
    args.end()[-2] = "--merge-into";
    args.back() = into.string();
    return args;
}

TEST_F(ImportCommand, MergeIntoAddsNewRowsAndKeepsWhatTheFileHolds) {
    const fs::path merged = scratch / "Merged.xml";
    struct Step {
        const char* from;
        const char* to;
        const char* summary;
    };
    // Rows 2 to 2 add two records, one per amplifier. Rows 2 to 3 then add row 3's two and find
    // row 2's two unchanged. Repeating that adds nothing.
    const Step steps[] = {{"2", "2", "2 records added, 0 updated, 0 unchanged.\n"},
                          {"2", "3", "2 records added, 0 updated, 2 unchanged.\n"},
                          {"2", "3", "0 records added, 0 updated, 4 unchanged.\n"}};
    std::string dump;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.summary);
        const CliRun r = run(mergeArgs(importArgs(step.from, step.to), merged));
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, step.summary);
        dump = run({"dump-table", merged.string()}).out;
    }
    // After the merges, the merged file lists exactly what a plain --out import of rows 2 to 3
    // writes.
    ASSERT_EQ(run(importArgs("2", "3")).code, 0);
    EXPECT_EQ(dump, run({"dump-table", out.string()}).out);
}

TEST_F(ImportCommand, AFailedMergeLeavesTheFileAsItWas) {
    const fs::path merged = scratch / "Merged.xml";
    ASSERT_EQ(run(mergeArgs(importArgs("2", "3"), merged)).code, 0);
    const std::string before = readFile(merged);
    // An import with --out over rows 2 to 5 only fails at row 5. A merge refuses the empty row 4
    // first and writes nothing.
    const CliRun failed = run(mergeArgs(importArgs("2", "5"), merged));
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.err,
              "Row 4: cell A4 is empty, not a date; a merge takes only rows with a date and a "
              "time\n");
    EXPECT_EQ(readFile(merged), before);

    // The workbook is never the file merged into, and --out and --merge-into exclude each other.
    const std::string book = readFile(workbook);
    // Merging into the workbook itself fails with status 1, and the workbook's bytes stay the
    // same.
    EXPECT_EQ(run(mergeArgs(importArgs("2", "3"), workbook)).code, 1);
    EXPECT_EQ(readFile(workbook), book);
    // Adding --merge-into to arguments that already end in --out is a usage error with status 2,
    // and the merge target is left untouched.
    std::vector<std::string> both = importArgs("2", "3");
    both.insert(both.end(), {"--merge-into", merged.string()});
    const CliRun r = run(both);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("--out, --merge-into and --merge-into-lab exclude each other"),
              std::string::npos);
    EXPECT_EQ(readFile(merged), before);
}

// A CSV gain log whose one row is `row`, on the definitions C -> 1 and D -> 2.
class CsvImport : public ImportCommand {
  protected:
    // Writes a one-row, semicolon-separated CSV under a header and points the base import at it:
    // sheet 1, row 2, followed by `options`.
    std::vector<std::string> csvArgs(const std::string& row, std::vector<std::string> options) {
        std::ofstream(csv, std::ios::binary) << "Date;Time;Gain\n" << row << "\n";
        std::vector<std::string> args = importArgs("2", "2");
        args[1] = csv.string();
        args[9] = "1";  // the sheet
        args.insert(args.end(), options.begin(), options.end());
        return args;
    }
    // The first record of a gain table file, as dump-table prints it.
    std::string firstRecord(const fs::path& file) {
        // Takes the line after dump-table's header, up to its newline.
        const std::string dump = run({"dump-table", file.string()}).out;
        const size_t start = dump.find('\n') + 1;
        return dump.substr(start, dump.find('\n', start) - start);
    }
    const fs::path csv = scratch / "gains.csv";
};

// --date-order reads day, month and year in its order, parted by '/', '.' or '-', whatever the
// regional short date; import and read-workbook alike.
TEST_F(CsvImport, DateOrderReadsTheDatesInItsOrder) {
    struct Case {
        const char* order;
        const char* date;
        const char* record;  // imported
        const char* serial;  // as read-workbook prints it
    };
    // A time of 0.375 of a day is 09:00, and the Gain column is C, so the gain goes to amplifier
    // 1. Serials 45385 and 45355 are 30 days apart, 4 March to 3 April 2024, because dmy and mdy
    // read 03/04/2024 the opposite ways.
    const Case cases[] = {
        {"dmy", "03/04/2024", "NEP,2024-04-03T09:00:00.000,1,1.000012,2", "45385"},
        {"mdy", "03/04/2024", "NEP,2024-03-04T09:00:00.000,1,1.000012,2", "45355"},
        {"ymd", "2024/04/03", "NEP,2024-04-03T09:00:00.000,1,1.000012,2", "45385"},
        {"dmy", "03.04.2024", "NEP,2024-04-03T09:00:00.000,1,1.000012,2", "45385"},
        {"mdy", "03-04-2024", "NEP,2024-03-04T09:00:00.000,1,1.000012,2", "45355"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.order) + " " + c.date);
        const std::string row = std::string(c.date) + ";0.375;1.000012";
        const CliRun r = run(csvArgs(row, {"--date-order", c.order}));
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(firstRecord(out), c.record);
        // read-workbook prints the date cell as a day serial, with cells parted by tabs.
        EXPECT_EQ(run({"read-workbook", csv.string(), "--date-order", c.order}).out,
                  "Date\tTime\tGain\n" + std::string(c.serial) + "\t0.375\t1.000012\n");
    }
    // An unknown order fails both commands with status 1, not the usage status 2.
    for (const std::string command : {"import", "read-workbook"}) {
        std::vector<std::string> args = csvArgs("03/04/2024;0.375;1", {"--date-order", "dym"});
        // read-workbook takes only the file and the option, so the import arguments are replaced.
        if (command == "read-workbook") args = {command, csv.string(), "--date-order", "dym"};
        const CliRun r = run(args);
        EXPECT_EQ(r.code, 1) << command;
        EXPECT_EQ(r.err, "--date-order 'dym' is unknown; use dmy, mdy or ymd\n") << command;
    }
}

// A date cell that holds text is read as 0 by --out, as Import Data reads it, and refused by
// --merge-into, naming the row and the cell, with the file left as it was.
TEST_F(CsvImport, MergeIntoRefusesARowWhoseDateIsText) {
    const std::vector<std::string> args = csvArgs("3 April 2024;0.375;1.000012", {});
    ASSERT_EQ(run(args).code, 0);
    // The text date counts as serial 0, and with the 0.375 time it prints as 1899-12-31T09:00.
    EXPECT_EQ(firstRecord(out), "NEP,1899-12-31T09:00:00.000,1,1.000012,2");

    const std::string before = readFile(out);
    // Merging the same CSV into the file just written must fail on row 2 and leave that file's
    // bytes as they were.
    const CliRun r = run(mergeArgs(args, out));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              "Row 2: cell A2 holds \"3 April 2024\", not a date; a merge takes only rows with a "
              "date and a time\n");
    EXPECT_EQ(readFile(out), before);
}

}  // namespace
}  // namespace varnello::cli
