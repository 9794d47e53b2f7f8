#include "shell/Settings.h"

#include <gtest/gtest.h>

#include "platform/profile/MachinePaths.h"
#include "platform/profile/PrivateProfile.h"
#include "shell/ShellTestSupport.h"

namespace varnello {
namespace {

using testing_support::fileText;
using testing_support::ScratchMachine;
using testing_support::writeFile;

class SettingsFile : public testing::Test {
  protected:
    ScratchMachine machine{std::string("settings-") +
                           testing::UnitTest::GetInstance()->current_test_info()->name()};
    MachinePaths paths{machine.dir};
    PrivateProfile profile{settingsFilePath(paths, "Varnello")};
    SettingsDefaults defaults = SettingsDefaults::forMachine(paths);
};

TEST_F(SettingsFile, MissingFileGivesEveryDefault) {
    TSharedSettings s;
    ReadSettings(s, profile, defaults);
    EXPECT_EQ(s.DataImportPath, (machine.dir / "MassSpec" / "Triton").string());
    EXPECT_EQ(s.XmlFilePath, (machine.dir / "MassSpec" / "Varnello").string());
    EXPECT_EQ(s.JpegFilePath, (machine.dir / "MassSpec" / "Triton").string());
    EXPECT_EQ(s.FromRowText, "2");
    EXPECT_EQ(s.ToRowText, "3");
    EXPECT_EQ((std::vector<int>{s.MainLeft, s.MainTop, s.MainHeight, s.MainWidth, s.SheetLeft,
                                s.SheetTop, s.SheetHeight, s.SheetWidth}),
              (std::vector<int>{1, 1, 480, 800, 1, 50, 530, 800}));
}

TEST_F(SettingsFile, IntegerKeysFallBackToTheirDefaults) {
    writeFile(profile.file(),
              "[Form positions]\nMain Left=abc\nMain Width=0x320\nSheet Width=$320\n"
              "Main Height= 480 \nMain Top=-5\nSheet Height=2147483648\n"
              "[Input fields]\nFrom Row=\n");
    TSharedSettings s;
    ReadSettings(s, profile, defaults);
    EXPECT_EQ(s.MainLeft, 1);
    EXPECT_EQ(s.MainWidth, 800);
    EXPECT_EQ(s.SheetWidth, 800);
    EXPECT_EQ(s.MainHeight, 480);
    EXPECT_EQ(s.MainTop, -5);
    EXPECT_EQ(s.SheetHeight, 530);
    EXPECT_EQ(s.FromRowText, "") << "present but empty is not missing";
}

TEST_F(SettingsFile, WritingPutsTheThirteenKeysInOrderAndKeepsOtherLines) {
    writeFile(profile.file(), "[Mine]\nkeep=1\n[File Paths]\nXML file path=/somewhere else\n");
    TSharedSettings s;
    ReadSettings(s, profile, defaults);
    s.MainLeft = -3;
    SetIniFile(s, profile);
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
    const PrivateProfile unwritable(machine.dir / "missing" / "Varnello.INI");
    try {
        SetIniFile(TSharedSettings{}, unwritable);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Unable to write to Varnello.INI");
    }
}

TEST(SettingsBaseName, DropsTheFolderAndTheLastFourCharacters) {
    EXPECT_EQ(settingsBaseName("/opt/x/Varnello.bin"), "Varnello");
    EXPECT_EQ(settingsBaseName("Varnello.exe"), "Varnello");
    EXPECT_EQ(settingsBaseName("abcd"), "");
    EXPECT_EQ(settingsFilePath(MachinePaths{"/m"}, ""), "/m/.INI");
}

}  // namespace
}  // namespace varnello
