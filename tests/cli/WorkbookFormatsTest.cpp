// One random gain log written as an Excel 97 .xls, as .xlsx and as two CSV dialects imports to
// the same gain records from every one of them.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cli/CliTestSupport.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/packet/TableFiles.h"
#include "support/ScratchFolder.h"
#include "support/WorkbookWriter.h"

namespace varnello::cli {
namespace {

namespace fs = std::filesystem;

// Ten gain columns, C through L, follow the date and time columns.
constexpr int kAmplifiers = 10;

struct LogRow {
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::array<std::string, kAmplifiers> gains;  // six decimals, as the log writes them
};

std::vector<LogRow> randomLog(int rows) {
    // A fixed seed makes the log, and so any failure, the same on every run.
    std::mt19937 random(2026);
    std::uniform_real_distribution<double> gain(0.9, 2.1);
    std::vector<LogRow> log;
    for (int r = 0; r < rows; ++r) {
        LogRow row;
        // Each day is three times the row index plus 0 to 2, so the dates from 37306 (2002-02-19)
        // strictly increase and never repeat.
        row.day = 37306 + r * 3 + static_cast<int>(random() % 3);
        row.hour = static_cast<int>(random() % 24);
        row.minute = static_cast<int>(random() % 60);
        row.second = static_cast<int>(random() % 60);
        for (std::string& text : row.gains) {
            char buffer[32];
            // Each gain is kept as six-decimal text so that every format is written from the same
            // digits.
            std::snprintf(buffer, sizeof buffer, "%.6f", gain(random));
            text = buffer;
        }
        log.push_back(row);
    }
    return log;
}

void writeXls(const std::vector<LogRow>& log, const fs::path& file) {
    xls::WorkbookStreamWriter writer;
    // Built-in number formats 14 and 21 mark column A as a date and column B as a time, as a
    // spreadsheet would store them.
    const uint16_t dateXf = writer.addXf(14);
    const uint16_t timeXf = writer.addXf(21);
    writer.addSheet("Gains");
    writer.text(0, 0, "Date");
    writer.text(0, 1, "Time");
    for (int a = 1; a <= kAmplifiers; ++a)
        writer.text(0, static_cast<uint16_t>(a + 1), "Amp " + std::to_string(a));
    for (size_t r = 0; r < log.size(); ++r) {
        const LogRow& row = log[r];
        const auto at = static_cast<uint16_t>(r + 1);
        writer.number(at, 0, row.day, dateXf);
        // The time is a fraction of a day; for example, 06:00:00 is 21600 / 86400 = 0.25.
        writer.number(at, 1, (row.hour * 3600 + row.minute * 60 + row.second) / 86400.0, timeXf);
        for (int a = 0; a < kAmplifiers; ++a)
            writer.number(at, static_cast<uint16_t>(a + 2),
                          std::strtod(row.gains[a].c_str(), nullptr));
    }
    const std::vector<uint8_t> bytes = xls::compoundFile(writer.stream());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The other formats, by the Python writer beside this file.
void writeOthers(const std::vector<LogRow>& log, const fs::path& folder) {
    // Each row goes to JSON as day, hour, minute and second, then the ten gains quoted as strings,
    // so the script receives the exact digits.
    std::ofstream json(folder / "log.json");
    json << "[";
    for (size_t r = 0; r < log.size(); ++r) {
        const LogRow& row = log[r];
        json << (r ? ",\n" : "") << "[" << row.day << "," << row.hour << "," << row.minute << ","
             << row.second;
        for (const std::string& gain : row.gains)
            json << ",\"" << gain << "\"";
        json << "]";
    }
    json << "]\n";
    json.close();
    // The test goes on to read gains.xlsx, comma.csv and semicolon.csv from this folder; the paths
    // are single-quoted for the shell, and a nonzero exit status fails the assertion.
    const std::string command = "/usr/bin/python3 '" VARNELLO_CLI_TEST_DIR "/write_gain_log.py' '" +
                                (folder / "log.json").string() + "' '" + folder.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class WorkbookFormats : public testing::Test {
  protected:
    void SetUp() override {
        // Builds the definitions table that the import reads: one row per amplifier, with the
        // column letter in field 1 and the amplifier number in field 3.
        Table definitions("cdsLogDetails", logDetailsFields());
        definitions.assign(RecordStore(logDetailsFields()));
        for (int a = 1; a <= kAmplifiers; ++a) {
            definitions.append();
            // 'B' + a gives C for amplifier 1 through L for amplifier 10, the columns after date
            // and time.
            definitions.setString(1, std::string(1, static_cast<char>('B' + a)));  // C to L
            definitions.setInteger(3, a);
            definitions.post();
        }
        TableFiles files;
        files.write(definitions, scratch / "LogDetails.xml");
    }

    // The gain records an import of the whole log makes, as dump-table prints them.
    std::string importedRecords(const fs::path& workbook) {
        // The output is named after the workbook, so the imports of the different formats never
        // overwrite each other.
        const fs::path out = scratch / (workbook.filename().string() + ".GainData.xml");
        const CliRun import =
            run({"import", workbook.string(), "--instrument", "TRI", "--from", "2", "--to", "last",
                 "--definitions", (scratch / "LogDetails.xml").string(), "--out", out.string()});
        EXPECT_EQ(import.code, 0) << workbook << ": " << import.err;
        const CliRun dump = run({"dump-table", out.string()});
        EXPECT_EQ(dump.code, 0) << dump.err;
        return dump.out;
    }

    testing_support::ScratchFolder scratch{"varnello-workbook-formats"};
};

TEST_F(WorkbookFormats, TheSameLogImportsToTheSameRecordsFromEveryFormat) {
    const std::vector<LogRow> log = randomLog(60);
    writeXls(log, scratch / "gains.xls");
    writeOthers(log, scratch.path());

    const std::string fromXls = importedRecords(scratch / "gains.xls");
    // 60 rows times 10 amplifiers gives 600 records, plus one header line.
    ASSERT_EQ(std::count(fromXls.begin(), fromXls.end(), '\n'), 1 + 60 * kAmplifiers);
    for (const char* other : {"gains.xlsx", "comma.csv", "semicolon.csv"}) {
        SCOPED_TRACE(other);
        // The .xls result is the reference, and every other format must yield identical dump text.
        EXPECT_EQ(importedRecords(scratch / other), fromXls);
    }
}

}  // namespace
}  // namespace varnello::cli
