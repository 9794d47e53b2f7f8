/*
 * Runs the report command end to end and checks the PDF it writes. SetUp writes sixty days of
 * gains for two amplifiers with fixed noise, adds a board change event through the events command,
 * and sets a German locale that TearDown removes. Page text is read back with pdftotext, and page
 * count and paper size with pdfinfo; tests that need these tools skip when pdftotext is absent.
 * The main test compares the report with the stats command's JSON for the same choice: roundedText
 * turns each JSON figure into its expected printed text, and inOrder finds those texts in
 * sequence.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "cli/CliTestSupport.h"
#include "common/DateTimeValue.h"
#include "common/IsoDateText.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/packet/TableFiles.h"
#include "support/ScratchFolder.h"
#include "support/ShellCommand.h"

namespace varnello::cli {
namespace {

using Json = nlohmann::ordered_json;
using testing_support::runShell;

// Noise of about half a ppm, the same on every run.
constexpr double kNoisePpm[] = {0.3, -0.8, 1.1,  -0.2, 0.5,  -1.0, 0.9, -0.4,
                                0.0, 0.7,  -0.6, 0.2,  -0.9, 0.6,  -0.1};

// The text a figure of the JSON has in a table for people: gains (the mean) to ten
// significant digits, ppm to three decimals, flags as yes or no, an absent figure "-".
std::string roundedText(const std::string& key, const Json& value) {
    // The checks run in order: null, strings, booleans and integers are handled before any
    // floating value. Only the key mean gets ten significant digits, so 1.0000003 prints as
    // 1.0000003, while a ppm of 29.8766 prints as 29.877.
    char buffer[64];
    if (value.is_null()) return "-";
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "yes" : "no";
    if (value.is_number_integer()) return std::to_string(value.get<int64_t>());
    if (key == "mean") {
        std::snprintf(buffer, sizeof buffer, "%.10g", value.get<double>());
    } else {
        std::snprintf(buffer, sizeof buffer, "%.3f", value.get<double>());
    }
    return buffer;
}

// Whether every text appears in `page`, each after the one before it.
testing::AssertionResult inOrder(const std::vector<std::string>& texts, const std::string& page) {
    // at moves past each match, so a text that appears only before the previous match counts as
    // missing.
    size_t at = 0;
    for (const std::string& text : texts) {
        const size_t found = page.find(text, at);
        if (found == std::string::npos)
            return testing::AssertionFailure()
                   << "'" << text << "' missing after " << at << " in:\n"
                   << page;
        at = found + text.size();
    }
    return testing::AssertionSuccess();
}

class ReportCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        // Amplifier 1 steps by 30 ppm at a board change on day 30; amplifier 2 drifts.
        Table table("GainData", gainDataFields());
        // Starts from an empty record store, so only the rows appended below are written.
        table.assign(RecordStore(gainDataFields()));
        const int64_t start = rangeStart(*parseIsoDateTime("2021-01-01T08:00"));
        for (const int32_t amplifier : {1, 2}) {
            for (int day = 0; day < 60; ++day) {
                // Amplifier 1 adds 30 ppm from day 30, and amplifier 2 adds 0.05 ppm a day; the
                // noise repeats every 15 days. For amplifier 1 on day 31, noise index 1 gives -0.8
                // + 30 = 29.2 ppm, stored as a gain of 1.0000292.
                const double ppm = kNoisePpm[day % std::size(kNoisePpm)] +
                                   (amplifier == 1 ? (day >= 30 ? 30.0 : 0.0) : 0.05 * day);
                table.append();
                // The columns are filled by index as instrument text, time, amplifier and gain,
                // matching the setter each one uses.
                table.setString(0, "TRI");
                table.setDateTime(1, fromMilliseconds(start + int64_t{day} * kMillisecondsPerDay));
                table.setInteger(2, amplifier);
                table.setFloat(3, 1.0 + ppm * 1e-6);
                // post commits the row opened by append, so each row needs both calls.
                table.post();
            }
        }
        TableFiles().write(table, gain);
        // The event falls on day 30 at 07:00, an hour before that day's calibration at 08:00.
        const CliRun added = run({"events", log, "--add", "--instrument", "TRI", "--amplifier", "1",
                                  "--at", "2021-01-31T07:00", "--kind", "board change"});
        ASSERT_EQ(added.code, 0) << added.err;
        // Every test starts under the de_DE locale; TearDown removes the variable so it does not
        // reach later tests.
        setenv("LC_ALL", "de_DE.UTF-8", 1);
    }
    void TearDown() override { unsetenv("LC_ALL"); }

    // Runs report with `extra` arguments into report.pdf.
    CliRun report(std::vector<std::string> extra) {
        std::vector<std::string> args = {"report", gain, "--settings", settings, "--out", pdf};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }

    // The text of a page of the report, laid out as on the page; skips without poppler.
    std::string pageText(int page) {
        // Extracts just the one page, with its layout kept, to standard output; the path is quoted
        // for the shell, and a failed command adds a failure but still returns its output.
        const auto text = runShell("pdftotext -layout -f " + std::to_string(page) + " -l " +
                                   std::to_string(page) + " '" + pdf + "' -");
        if (!text.first) ADD_FAILURE() << "pdftotext: " << text.second;
        return text.second;
    }

    // Returns pdfinfo's output whatever its exit status, for the page count and paper size checks.
    std::string info() { return runShell("pdfinfo '" + pdf + "'").second; }

    testing_support::ScratchFolder folder{"varnello-report"};
    const std::string gain = (folder / "GainData.xml").string();
    const std::string log = (folder / "ServiceLog.xml").string();
    const std::string settings = (folder / "Varnello.INI").string();  // absent: the defaults
    const std::string pdf = (folder / "report.pdf").string();
};

bool havePoppler() {
    return runShell("pdftotext -v").first;
}

// Page 1 holds the figures of every series, page 1 + i the steps and segments of series i,
// each as the stats command has them for the same choice, in its order.
TEST_F(ReportCommand, HoldsEveryFigureOfStatsInOrderOnePagePerAmplifier) {
    if (!havePoppler()) GTEST_SKIP() << "no pdftotext";
    // One choice takes every series with the event log; the other takes amplifier 2 over a date
    // window inside the sixty days.
    for (const std::vector<std::string>& choice :
         {std::vector<std::string>{"--events", log},
          std::vector<std::string>{"--amplifier", "2", "--from", "2021-01-11", "--to",
                                   "2021-02-10"}}) {
        const CliRun made = report(choice);
        ASSERT_EQ(made.code, 0) << made.err;
        std::vector<std::string> args = {"stats", gain, "--steps", "--format", "json"};
        args.insert(args.end(), choice.begin(), choice.end());
        const CliRun stats = run(args);
        ASSERT_EQ(stats.code, 0) << stats.err;
        const Json all = Json::parse(stats.out);
        ASSERT_FALSE(all.empty());

        std::vector<std::string> figures;
        for (const Json& series : all) {
            // ordered_json keeps the keys in the order stats wrote them, which is the order the
            // report must print them; steps and segments are left for the per-series pages.
            for (const auto& [key, value] : series.items()) {
                if (key != "steps" && key != "segments") figures.push_back(roundedText(key, value));
            }
        }
        EXPECT_TRUE(inOrder(figures, pageText(1)));
        for (size_t s = 0; s < all.size(); ++s) {
            std::vector<std::string> details;
            for (const Json& step : all[s]["steps"]) {
                for (const auto& [key, value] : step.items())
                    details.push_back(roundedText(key, value));
            }
            for (const Json& segment : all[s]["segments"]) {
                for (const auto& [key, value] : segment.items()) {
                    if (key != "event") details.push_back(roundedText(key, value));
                }
                // A segment's event is expected as its kind and date printed together.
                if (segment.contains("event")) {
                    details.push_back(segment["event"]["kind"].get<std::string>() + " " +
                                      segment["event"]["date"].get<std::string>());
                }
            }
            EXPECT_TRUE(inOrder(details, pageText(static_cast<int>(s) + 2)));
        }
        // pdfinfo pads the label with spaces; the report must have one summary page plus one page
        // per series.
        EXPECT_NE(info().find("Pages:           " + std::to_string(1 + all.size()) + "\n"),
                  std::string::npos)
            << info();
    }
    // The board change explains amplifier 1's step and is listed on its page.
    report({"--events", log});
    // Page 1 must show amplifier 1's single step as explained by the event.
    EXPECT_TRUE(inOrder({"TRI", "1", "1 (0 unexplained)", "1"}, pageText(1)));
    EXPECT_TRUE(inOrder({"Events", "2021-01-31T07:00:00.000", "board change"}, pageText(2)));
}

TEST_F(ReportCommand, APeriodWithoutACalibrationGivesOnePageSayingSo) {
    if (!havePoppler()) GTEST_SKIP() << "no pdftotext";
    // A period that starts after every calibration still gives a one-page report rather than an
    // error.
    const CliRun made = report({"--from", "2030-01-01"});
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_NE(info().find("Pages:           1\n"), std::string::npos) << info();
    EXPECT_TRUE(inOrder({"Drift report", "Instrument: -", "Period: 2030-01-01 to -",
                         "No calibration lies in the period."},
                        pageText(1)));
}

// A4 in most regions, Letter in the United States and its neighbours; landscape, with the
// fonts embedded.
TEST_F(ReportCommand, ThePaperFollowsTheRegionAndTheFontsAreEmbedded) {
    if (!havePoppler()) GTEST_SKIP() << "no pdfinfo";
    const struct {
        const char* locale;
        const char* size;
    } cases[] = {
        {"de_DE.UTF-8", "842 x 595 pts (A4)"},
        {"en_GB.UTF-8", "842 x 595 pts (A4)"},
        {"en_US.UTF-8", "792 x 612 pts (letter)"},
        {"es_MX.UTF-8", "792 x 612 pts (letter)"},
        {"C", "842 x 595 pts (A4)"},
    };
    // Each locale is set before its run, and the C locale falls back to A4.
    for (const auto& c : cases) {
        setenv("LC_ALL", c.locale, 1);
        ASSERT_EQ(report({}).code, 0);
        EXPECT_NE(info().find(c.size), std::string::npos) << c.locale << "\n" << info();
    }
    const auto fonts = runShell("pdffonts '" + pdf + "'");
    ASSERT_TRUE(fonts.first) << fonts.second;
    // Each font's line: name, type, encoding, then emb, sub and uni.
    const std::regex listed(R"(\s(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+)");
    int embedded = 0;
    for (auto it = std::sregex_iterator(fonts.second.begin(), fonts.second.end(), listed);
         it != std::sregex_iterator(); ++it) {
        EXPECT_EQ((*it)[1], "yes") << fonts.second;
        ++embedded;
    }
    EXPECT_GT(embedded, 0) << fonts.second;
}

TEST_F(ReportCommand, AnUnwritableOutputIsAnErrorAndLeavesNoFile) {
    const std::filesystem::path missing = folder / "missing" / "report.pdf";
    // No --settings is given here, and the folder of the output path does not exist.
    const CliRun made = run({"report", gain, "--out", missing.string()});
    EXPECT_EQ(made.code, 1);
    EXPECT_NE(made.err.find("Cannot create file " + missing.string()), std::string::npos)
        << made.err;
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              2)  // the gain table and the service log
        << "nothing else";
}

TEST_F(ReportCommand, ArgumentsOutsideTheUsageAreRefused) {
    // A missing --out, a missing table, and --steps, which report does not accept, must each print
    // the usage and exit with code 2.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"report", gain},
          std::vector<std::string>{"report", "--out", pdf},
          std::vector<std::string>{"report", gain, "--out", pdf, "--steps"}}) {
        const CliRun r = run(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("usage: varnello-cli report"), std::string::npos) << r.err;
    }
    // A reversed period is a usage error too, and no PDF may be written for it.
    const CliRun late =
        run({"report", gain, "--from", "2021-02-01", "--to", "2021-01-01", "--out", pdf});
    EXPECT_EQ(late.code, 2);
    EXPECT_NE(late.err.find("--from 2021-02-01 lies after --to 2021-01-01"), std::string::npos)
        << late.err;
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

}  // namespace
}  // namespace varnello::cli
