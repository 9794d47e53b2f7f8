/*
 * Checks the program's settings file in a scratch machine folder. readSettings fills a Settings
 * from the profile, using defaults derived from the machine paths. writeSettings puts the values
 * back under their sections, and readDriftSettings reads two keys of a separate section.
 * settingsBaseName derives the file's base name from a program path. The cases cover a missing
 * file, malformed integers, lines that belong to no setting, a write that cannot succeed, and the
 * accepted ranges of the drift keys.
 */
#include "shell/Settings.h"

#include <gtest/gtest.h>

#include "profile/MachinePaths.h"
#include "profile/PrivateProfile.h"
#include "shell/ShellTestSupport.h"

namespace varnello {
namespace {

using testing_support::fileText;
using testing_support::ScratchMachine;
using testing_support::writeFile;

class SettingsFile : public testing::Test {
  protected:
    ScratchMachine machine;
    MachinePaths paths{machine.dir};
    PrivateProfile profile{settingsFilePath(paths, "Varnello")};
    // The defaults depend on the machine folder, which is why the expected paths below sit under
    // machine.dir/MassSpec.
    SettingsDefaults defaults = SettingsDefaults::forMachine(paths);
};

TEST_F(SettingsFile, MissingFileGivesEveryDefault) {
    Settings s;
    readSettings(s, profile, defaults);
    EXPECT_EQ(s.dataImportPath, (machine.dir / "MassSpec" / "Triton").string());
    EXPECT_EQ(s.xmlFilePath, (machine.dir / "MassSpec" / "Varnello").string());
    EXPECT_EQ(s.jpegFilePath, (machine.dir / "MassSpec" / "Triton").string());
    EXPECT_EQ(s.fromRowText, "2");
    EXPECT_EQ(s.toRowText, "3");
    // Left, top, height and width of the main form, then the same four for the sheet form.
    EXPECT_EQ((std::vector<int>{s.mainLeft, s.mainTop, s.mainHeight, s.mainWidth, s.sheetLeft,
                                s.sheetTop, s.sheetHeight, s.sheetWidth}),
              (std::vector<int>{1, 1, 480, 800, 1, 50, 530, 800}));
}

TEST_F(SettingsFile, IntegerKeysFallBackToTheirDefaults) {
    // abc falls back to its default of 1, and 2147483648, one past the largest int32, falls back
    // to 530. -5 is accepted. 0x320 and $320 both read as 800 in hex, which equals their default,
    // so these lines do not tell parsing apart from fallback.
    writeFile(profile.file(),
              "[Form positions]\nMain Left=abc\nMain Width=0x320\nSheet Width=$320\n"
              "Main Height= 480 \nMain Top=-5\nSheet Height=2147483648\n"
              "[Input fields]\nFrom Row=\n");
    Settings s;
    readSettings(s, profile, defaults);
    EXPECT_EQ(s.mainLeft, 1);
    EXPECT_EQ(s.mainWidth, 800);
    EXPECT_EQ(s.sheetWidth, 800);
    EXPECT_EQ(s.mainHeight, 480);
    EXPECT_EQ(s.mainTop, -5);
    EXPECT_EQ(s.sheetHeight, 530);
    EXPECT_EQ(s.fromRowText, "") << "present but empty is not missing";
}

// The thirteen keys are three paths, two row texts and eight positions. XML file path was read
// from the file, so the value written back is still /somewhere else. The keys missing from File
// Paths are appended after it in that section, and the [Mine] lines stay untouched.
TEST_F(SettingsFile, WritingPutsTheThirteenKeysInOrderAndKeepsOtherLines) {
    writeFile(profile.file(), "[Mine]\nkeep=1\n[File Paths]\nXML file path=/somewhere else\n");
    Settings s;
    readSettings(s, profile, defaults);
    s.mainLeft = -3;
    writeSettings(s, profile);
    const std::string imports = (machine.dir / "MassSpec" / "Triton").string();
    EXPECT_EQ(fileText(profile.file()),
              "[Mine]\nkeep=1\n[File Paths]\nXML file path=/somewhere else\n"
              "Data import path=" +
                  imports + "\nJPEG file path=" + imports +
                  "\n[Input fields]\nFrom Row=2\nTo Row=3\n[Form positions]\nMain Left=-3\n"
                  "Main Top=1\nMain Height=480\nMain Width=800\nSheet Left=1\nSheet Top=50\n"
                  "Sheet Height=530\nSheet Width=800\n");
}

TEST_F(SettingsFile, ARefusedWriteNamesTheBareFile) {
    // The folder "missing" does not exist, so the write fails. The error names only the file, not
    // its folder.
    const PrivateProfile unwritable(machine.dir / "missing" / "Varnello.INI");
    try {
        writeSettings(Settings{}, unwritable);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Unable to write to Varnello.INI");
    }
}

TEST_F(SettingsFile, DriftSettingsReadTheirTwoKeysOrKeepTheirDefaults) {
    // A null text means the key is absent. The defaults are k = 5 and minimum = 5. k must parse to
    // a positive finite number, so abc, -2, 0, inf and 4e all give 5; " 8 " is accepted despite
    // its spaces. The minimum is accepted from 2 to 10000, with $10 read as hex 16. The values 1,
    // 10001, x and empty all give 5.
    struct Case {
        const char* k;
        const char* minimum;
        double outlierK;
        size_t minimumSegment;
    } cases[] = {{nullptr, nullptr, 5, 5}, {"3.5", "10", 3.5, 10},   {" 8 ", "$10", 8, 16},
                 {"abc", "1", 5, 5},       {"-2", "x", 5, 5},        {"0", "", 5, 5},
                 {"inf", "2", 5, 2},       {"4e", "3", 5, 3},        {"1", "10000", 1, 10000},
                 {"1", "10001", 1, 5},     {"1", "2147483647", 1, 5}};
    for (const Case& c : cases) {
        std::string text = "[Drift analysis]\n";
        if (c.k) text += std::string("Outlier k=") + c.k + "\n";
        if (c.minimum) text += std::string("Minimum segment=") + c.minimum + "\n";
        writeFile(profile.file(), text);
        const DriftSettings settings = readDriftSettings(profile);
        EXPECT_EQ(settings.outlierK, c.outlierK) << (c.k ? c.k : "missing");
        EXPECT_EQ(settings.minimumSegment, c.minimumSegment) << (c.minimum ? c.minimum : "missing");
    }
}

// The last four characters are removed whatever they are, so "abcd" leaves an empty name. An empty
// name gives the file path "/m/.INI".
TEST(SettingsBaseName, DropsTheFolderAndTheLastFourCharacters) {
    EXPECT_EQ(settingsBaseName("/opt/x/Varnello.bin"), "Varnello");
    EXPECT_EQ(settingsBaseName("Varnello.exe"), "Varnello");
    EXPECT_EQ(settingsBaseName("abcd"), "");
    EXPECT_EQ(settingsFilePath(MachinePaths{"/m"}, ""), "/m/.INI");
}

}  // namespace
}  // namespace varnello
