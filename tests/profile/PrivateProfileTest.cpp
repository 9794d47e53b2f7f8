/*
 * Checks the INI-style profile reader and writer: profileValue and profileWithValue work on text
 * held in memory, and PrivateProfile applies them to a file on disk. The table-driven read cases
 * pin how section and key names match, how blanks, quotes and line ends are treated, and when the
 * default comes back. The write tests check that only the target line changes and that other lines
 * keep their bytes. The file tests run in a scratch folder, so counting its entries shows whether
 * a write left an extra file behind.
 */
#include "profile/PrivateProfile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <ostream>
#include <sstream>

#include "support/ScratchFolder.h"

namespace varnello {
namespace {

// One read case: a label for the test listing, the whole profile text, and what reading key Main
// Left of section Form positions with default dflt must give.
struct ReadCase {
    const char* name;
    const char* file;
    const char* expected;
};

// Names the case in test listings.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ProfileRead : public testing::TestWithParam<ReadCase> {};

// Every case reads the same section and key with the same default, so cases differ only in file
// text, and dflt shows that nothing matched.
TEST_P(ProfileRead, ValueOfFormPositionsMainLeft) {
    EXPECT_EQ(profileValue(GetParam().file, "Form positions", "Main Left", "dflt"),
              GetParam().expected);
}

// The name generator makes each case's name the test name's suffix, so names must be unique and
// use only letters, digits or underscores. Quotes come off only when the first and last characters
// are the same quote, and blanks inside them stay.
INSTANTIATE_TEST_SUITE_P(
    Files, ProfileRead,
    testing::Values(
        ReadCase{"Plain", "[Form positions]\nMain Left=12\n", "12"},
        ReadCase{"NamesIgnoreCase", "[FORM POSITIONS]\nmain left=12\n", "12"},
        ReadCase{"BlanksAroundRemoved", "[Form positions]\n  Main Left =  12 \t\n", "12"},
        ReadCase{"DoubleQuotesRemoved", "[Form positions]\nMain Left=\" 12 \"\n", " 12 "},
        ReadCase{"SingleQuotesRemoved", "[Form positions]\nMain Left='a'\n", "a"},
        ReadCase{"UnpairedQuotesKept", "[Form positions]\nMain Left=\"a'\n", "\"a'"},
        ReadCase{"EmptyValueIsEmpty", "[Form positions]\nMain Left=\n", ""},
        ReadCase{"MissingKeyGivesDefault", "[Form positions]\nMain Top=1\n", "dflt"},
        ReadCase{"OtherSectionIgnored", "[Other]\nMain Left=3\n[Form positions]\n", "dflt"},
        ReadCase{"WindowsLineEnds", "[Form positions]\r\nMain Left=5\r\n", "5"},
        ReadCase{"NoSection", "Main Left=5\n", "dflt"}),
    [](const auto& info) { return std::string(info.param.name); });

// A 3000-character value comes back as its first 2047 characters: the read cuts the value rather
// than failing.
TEST(ProfileRead, LongValuesAreCutTo2047Characters) {
    const std::string file = "[S]\nK=" + std::string(3000, 'v') + "\n";
    EXPECT_EQ(profileValue(file, "S", "K", ""), std::string(2047, 'v'));
}

// Section and key match ignoring case, yet the rewritten line takes the key as passed (DATA IMPORT
// PATH). A new key goes at the end of its section, before the blank line. A new section is
// appended at the end of the text. The comment and the untouched keys keep their places.
TEST(ProfileWrite, ReplacesAddsAndKeepsEverythingElse) {
    const std::string before =
        "; a comment\n[File Paths]\nData import path=/a\nOther=keep\n\n[Form positions]\nMain "
        "Left=1\n";
    std::string text = profileWithValue(before, "file paths", "DATA IMPORT PATH", "/b");
    text = profileWithValue(text, "File Paths", "JPEG file path", "/c");
    text = profileWithValue(text, "Input fields", "From Row", "2");
    EXPECT_EQ(text,
              "; a comment\n[File Paths]\nDATA IMPORT PATH=/b\nOther=keep\nJPEG file path=/c\n\n"
              "[Form positions]\nMain Left=1\n[Input fields]\nFrom Row=2\n");
    // Reading back under the first spelling shows the rewritten key still matches.
    EXPECT_EQ(profileValue(text, "File Paths", "Data import path", ""), "/b");
}

// The section line has no closing bracket and ends in two carriage returns, so it must never count
// as Form positions; the write must append a new section and keep the existing bytes unchanged.
TEST(ProfileWrite, KeepsTheLineEndsOfOtherLines) {
    // Regression: a section line ending in two carriage returns lost one on each write and
    // then matched a section it had not matched before.
    const std::string before = "[form positions\r\r\nMain Left=0\r\n[Other]\r\n";
    const std::string after = profileWithValue(before, "Form positions", "Main Left", "7");
    // Appended lines end in a bare \n, even though the rest of the text uses \r\n.
    EXPECT_EQ(after, before + "[Form positions]\nMain Left=7\n");
    EXPECT_EQ(profileValue(after, "Form positions", "Main Left", ""), "7");
}

// folder is initialised from scratch, which is declared before it; the member order matters here.
class ProfileFile : public testing::Test {
  protected:
    // Returns the file's bytes as read, line ends included, so tests can compare exact text.
    std::string contents(const std::filesystem::path& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    testing_support::ScratchFolder scratch{"varnello-profile"};
    const std::filesystem::path folder = scratch.path();
};

// A missing file reads as the default. The first write creates the file with just that section.
// The lower-case reread shows that on-disk names also match ignoring case.
TEST_F(ProfileFile, CreatesTheFileWhenMissingAndReadsItBack) {
    const PrivateProfile profile(folder / "Varnello.INI");
    EXPECT_EQ(profile.readString("S", "K", "default"), "default");
    ASSERT_TRUE(profile.writeString("S", "K", "value"));
    EXPECT_EQ(profile.readString("s", "k", "default"), "value");
    EXPECT_EQ(contents(folder / "Varnello.INI"), "[S]\nK=value\n");
    // The folder must hold exactly one entry, the profile itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1)
        << "no temporary file left behind";
}

// writeString reports false both for a missing folder and for a path that goes through a plain
// file.
TEST_F(ProfileFile, ARefusedWriteReportsFalseAndLeavesTheOldFileWhole) {
    const PrivateProfile missingFolder(folder / "missing" / "Varnello.INI");
    EXPECT_FALSE(missingFolder.writeString("S", "K", "v"));
    std::ofstream(folder / "blocker") << "a file, not a folder";
    EXPECT_FALSE(PrivateProfile(folder / "blocker" / "Varnello.INI").writeString("S", "K", "v"));

    // A file-size limit stops the write half-way, for root too.
    const auto file = folder / "Varnello.INI";
    std::ofstream(file) << "[S]\nK=old\n";
    // RLIMIT_FSIZE caps at 12 bytes the size that any file written by this process may reach, and
    // the new text is longer. Ignoring SIGXFSZ makes the oversized write fail with an error
    // instead of ending the process. Limit and handler are put back right after the write, so the
    // checks below run under normal limits.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 12;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = PrivateProfile(file).writeString("S", "K", "a value too long to fit");
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(contents(file), "[S]\nK=old\n");
    // The two entries are blocker and the profile. Old contents intact show the file was not cut
    // short in place.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2)
        << "no temporary file left behind";
}

}  // namespace
}  // namespace varnello
