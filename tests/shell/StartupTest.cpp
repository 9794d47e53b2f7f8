#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "datastore/DataModule.h"
#include "datastore/packet/TableFiles.h"
#include "shell/AboutBox.h"
#include "shell/Program.h"
#include "shell/Settings.h"
#include "shell/ShellTestSupport.h"

namespace varnello {
namespace {

using testing_support::fileText;
using testing_support::RecordingMessageBoxes;
using testing_support::ScratchMachine;
using testing_support::writeFile;

constexpr const char* kSeededInstruments =
    "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"MachineID\" fieldtype=\"string\" WIDTH=\"3\"/><FIELD attrname=\"Machine\" "
    "fieldtype=\"string\" WIDTH=\"20\"/></FIELDS><PARAMS CHANGE_LOG=\"1 0 4 2 0 4\"/></METADATA>"
    "<ROWDATA><ROW RowState=\"4\" MachineID=\"TRI\" Machine=\"Triton\"/><ROW RowState=\"4\" "
    "MachineID=\"NEP\" Machine=\"Neptune\"/></ROWDATA></DATAPACKET>";

// A program run against a scratch machine folder, with message boxes answered by a recorder.
class Startup : public testing::Test {
  protected:
    Startup() { testing_support::ensureApplication(); }

    std::unique_ptr<Program> start() {
        ShellContext context;
        context.paths = MachinePaths{machine.dir};
        context.programFileName = "Varnello.bin";
        context.messages = &messages;
        context.settings = &settings;
        context.tableFiles = &files;
        auto program = std::make_unique<Program>(context);
        if (!program->create()) return nullptr;
        program->form().show();
        return program;
    }
    std::vector<std::string> filesInMachine() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(machine.dir)) {
            if (entry.is_regular_file()) {
                names.push_back(std::filesystem::relative(entry.path(), machine.dir).string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::filesystem::path settingsFile() const { return machine.dir / "Varnello.INI"; }

    ScratchMachine machine{testing::UnitTest::GetInstance()->current_test_info()->name()};
    RecordingMessageBoxes messages;
    TSharedSettings settings;
    TableFiles files{'.'};
};

TEST_F(Startup, FirstStartShowsTheDefaultWindowAndWritesOnlyTheInstrumentFile) {
    auto program = start();
    ASSERT_TRUE(program);
    TForm1& form = program->form();
    EXPECT_EQ(form.windowTitle(), "Gain history evaluation");
    EXPECT_EQ(form.frameGeometry(), QRect(1, 1, 800, 480));
    EXPECT_EQ(form.PageControl1->currentWidget(), form.tsDefine);
    EXPECT_EQ(form.sbPanels[3]->text(),
              "Left-click and drag right/left to zoom in/out; Right-click and drag to pan");
    EXPECT_FALSE(form.SprdSheetSourceView->isVisible());
    EXPECT_TRUE(messages.boxes.empty());

    EXPECT_EQ(filesInMachine(), (std::vector<std::string>{"MassSpec/Varnello/MassSpecs.xml"}));
    EXPECT_EQ(fileText(machine.tables() / "MassSpecs.xml"), kSeededInstruments);
    EXPECT_EQ(program->dataModule().cdsMassSpecs.recordCount(), 2u);
}

TEST_F(Startup, AStartWithAnInstrumentFileLoadsItAndWritesNothing) {
    writeFile(machine.tables() / "MassSpecs.xml", kSeededInstruments);
    auto program = start();
    ASSERT_TRUE(program);
    EXPECT_EQ(filesInMachine(), (std::vector<std::string>{"MassSpec/Varnello/MassSpecs.xml"}));
    EXPECT_EQ(program->dataModule().cdsMassSpecs.recordCount(), 2u);
    program->shutdown();
    EXPECT_EQ(filesInMachine(), (std::vector<std::string>{"MassSpec/Varnello/MassSpecs.xml"}))
        << "nothing changed, so shutdown writes nothing";
}

TEST_F(Startup, ClosingWritesColumnDefinitionsAndAllThirteenSettings) {
    writeFile(settingsFile(), "[File Paths]\nXML file path=/kept as it is\n");
    auto program = start();
    program->form().move(40, 30);
    ASSERT_TRUE(program->form().close());
    EXPECT_TRUE(std::filesystem::exists(machine.tables() / "LogDetails.xml"));
    const std::string ini = fileText(settingsFile());
    EXPECT_NE(ini.find("XML file path=/kept as it is\n"), std::string::npos);
    EXPECT_NE(ini.find("[Form positions]\nMain Left=40\nMain Top=30\nMain Height=480\n"
                       "Main Width=800\nSheet Left=1\nSheet Top=50\nSheet Height=530\n"
                       "Sheet Width=800\n"),
              std::string::npos);

    // The next start restores the place.
    program->shutdown();
    auto second = start();
    EXPECT_EQ(second->form().frameGeometry().topLeft(), QPoint(40, 30));
}

TEST_F(Startup, AnEditedColumnDefinitionIsListedLastAfterARestart) {
    auto program = start();
    Table& definitions = program->dataModule().cdsLogDetails;
    definitions.first();
    definitions.edit();
    definitions.setString(definitions.fieldByName("ColumnLetter"), "M");
    definitions.post();
    ASSERT_TRUE(program->form().close());
    program->shutdown();

    auto second = start();
    Table& reloaded = second->dataModule().cdsLogDetails;
    const size_t letter = reloaded.fieldByName("ColumnLetter");
    reloaded.first();
    EXPECT_EQ(reloaded.asString(letter), "D");
    reloaded.last();
    EXPECT_EQ(reloaded.asString(letter), "M");
    EXPECT_EQ(reloaded.recordCount(), 10u);
}

TEST_F(Startup, AFailingCloseKeepsTheWindowOpenAndExitHasWrittenTheSettingsFirst) {
    auto program = start();
    std::filesystem::remove_all(machine.tables());  // LogDetails.xml cannot be created

    EXPECT_FALSE(program->form().close());
    EXPECT_TRUE(program->form().isVisible());
    EXPECT_FALSE(std::filesystem::exists(settingsFile())) << "the close stopped at step 1";
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].caption, "Varnello");
    EXPECT_EQ(messages.boxes[0].kind, MessageKind::Error);
    EXPECT_EQ(messages.boxes[0].text.toStdString(),
              "Cannot create file " + (machine.tables() / "LogDetails.xml").string() + ".");

    program->form().bbExitClick();  // Exit writes the settings before it asks to close
    EXPECT_TRUE(std::filesystem::exists(settingsFile()));
    EXPECT_TRUE(program->form().isVisible());
}

TEST_F(Startup, ADamagedGainFileStopsTheStartAndLeavesTheSettingsAlone) {
    writeFile(machine.tables() / "GainData.xml", "this is no data packet");
    EXPECT_EQ(start(), nullptr);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].caption, "Application Error");
    EXPECT_TRUE(messages.boxes[0].text.startsWith("Exception "));
    EXPECT_TRUE(messages.boxes[0].text.contains("in module Varnello.bin.\n"));
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
}

TEST_F(Startup, AFailureWhileShowingSkipsTheRestAndStillShowsTheWindow) {
    std::filesystem::remove_all(machine.tables());
    auto program = start();
    ASSERT_TRUE(program);
    EXPECT_TRUE(program->form().isVisible());
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text.toStdString(),
              "Cannot create file " + (machine.tables() / "MassSpecs.xml").string() + ".");
    EXPECT_EQ(program->dataModule().cdsGainData.recordCount(), 650u);
}

TEST_F(Startup, TablesThatCannotBeWrittenAtTheEndAreNamedToTheOperator) {
    auto program = start();
    Table& gain = program->dataModule().cdsGainData;
    gain.first();
    gain.deleteRecord();
    std::filesystem::remove_all(machine.tables());
    messages.boxes.clear();
    program->shutdown();
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].kind, MessageKind::Warning);
    EXPECT_TRUE(messages.boxes[0].text.contains(
        QString::fromStdString((machine.tables() / "GainData.xml").string())));
}

TEST_F(Startup, TheAboutBoxShowsTheVersionAndIsDestroyedWhenClosed) {
    auto program = start();
    QString version;
    QTimer::singleShot(0, [&] {
        auto* box = program->form().findChild<TAboutBox*>();
        ASSERT_NE(box, nullptr);
        version = box->Version->text();
        box->OKButton->click();
    });
    program->form().About1Click();
    EXPECT_EQ(version, "Version 1.0.0.0");
    EXPECT_EQ(program->form().findChild<TAboutBox*>(), nullptr);
}

}  // namespace
}  // namespace varnello
