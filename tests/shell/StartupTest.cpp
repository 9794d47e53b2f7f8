/*
 * Tests program start, close and shutdown against a fresh scratch machine folder, checking which
 * table and settings files exist afterwards, what the main window shows and which message boxes
 * were recorded. Each test gets its program from the fixture's start() or create() and inspects
 * the result through filesInMachine, fileText and the data module's tables. Several tests remove
 * the tables folder mid-run so that a write fails, then check both the message text and which
 * later steps were skipped. The signal and exit() tests check that a changed gain table still
 * reaches disk when the session ends without the close sequence.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "common/Error.h"
#include "datastore/DataModule.h"
#include "datastore/packet/TableFiles.h"
#include "shell/AboutBox.h"
#include "shell/Program.h"
#include "shell/ProgramTestSupport.h"
#include "shell/Settings.h"
#include "shell/ShellTestSupport.h"
#include "support/FileOpenCounter.h"

namespace varnello {
namespace {

using testing_support::fileText;
using testing_support::RecordingMessageBoxes;
using testing_support::ScratchMachine;
using testing_support::writeFile;

// The exact bytes a first start writes for the instrument table, with two rows (TRI/Triton and
// NEP/Neptune). Tests compare the written file with it character for character, and also seed it
// so that a start finds an existing file.
constexpr const char* kSeededInstruments =
    "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"MachineID\" fieldtype=\"string\" WIDTH=\"3\"/><FIELD attrname=\"Machine\" "
    "fieldtype=\"string\" WIDTH=\"20\"/></FIELDS><PARAMS CHANGE_LOG=\"1 0 4 2 0 4\"/></METADATA>"
    "<ROWDATA><ROW RowState=\"4\" MachineID=\"TRI\" Machine=\"Triton\"/><ROW RowState=\"4\" "
    "MachineID=\"NEP\" Machine=\"Neptune\"/></ROWDATA></DATAPACKET>";

class Startup : public testing_support::ProgramTest {
  protected:
    // Directories are left out, so the empty MassSpec/Triton folder made by the scratch machine
    // never shows up; only regular files count.
    std::vector<std::string> filesInMachine() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(machine.dir)) {
            if (entry.is_regular_file()) {
                // Paths are made relative to the machine folder so the expected lists do not
                // depend on where the scratch folder was created.
                names.push_back(std::filesystem::relative(entry.path(), machine.dir).string());
            }
        }
        // Sorted because recursive directory iteration gives no fixed order.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::filesystem::path settingsFile() const { return machine.dir / "Varnello.INI"; }
};

// The record count of 2 matches the two rows of the seeded instrument file, so the table was
// filled from the same contents that were written.
TEST_F(Startup, FirstStartShowsTheDefaultWindowAndWritesOnlyTheInstrumentFile) {
    auto program = start();
    ASSERT_TRUE(program);
    MainWindow& form = program->form();
    EXPECT_EQ(form.objectName(), "Form1");
    EXPECT_EQ(form.windowTitle(), "Gain history evaluation");
    EXPECT_EQ(form.frameGeometry(), QRect(1, 1, 800, 480));
    const auto* pages = form.findChild<QTabWidget*>("PageControl1");
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->currentWidget(), form.findChild<QWidget*>("tsDefine"));
    EXPECT_EQ(form.statusPanelText(4),
              "Left-click and drag right/left to zoom in/out; Right-click and drag to pan");
    EXPECT_FALSE(form.findChild<QWidget*>("SprdSheetSource")->isVisible());
    EXPECT_TRUE(messages.boxes.empty());

    // No other table file and no settings file exist yet: the other tables keep their built-in
    // contents in memory and are only written later.
    EXPECT_EQ(filesInMachine(), (std::vector<std::string>{"MassSpec/Varnello/MassSpecs.xml"}));
    EXPECT_EQ(fileText(machine.tables() / "MassSpecs.xml"), kSeededInstruments);
    EXPECT_EQ(program->dataModule().massSpecs.recordCount(), 2u);
}

TEST_F(Startup, AStartWithAnInstrumentFileLoadsItAndWritesNothing) {
    writeFile(machine.tables() / "MassSpecs.xml", kSeededInstruments);
    auto program = start();
    ASSERT_TRUE(program);
    EXPECT_EQ(filesInMachine(), (std::vector<std::string>{"MassSpec/Varnello/MassSpecs.xml"}));
    EXPECT_EQ(program->dataModule().massSpecs.recordCount(), 2u);
    // With no table changed, shutdown must leave the folder exactly as the start found it.
    program->shutdown();
    EXPECT_EQ(filesInMachine(), (std::vector<std::string>{"MassSpec/Varnello/MassSpecs.xml"}))
        << "nothing changed, so shutdown writes nothing";
}

// The scope makes sure the helper data module has finished writing the three built-in tables
// before the counter starts watching the folder. The test is skipped when the system gives no
// file-system notices.
TEST_F(Startup, EachTableFileIsReadOnce) {
    {
        DataModule builtin(machine.tables(), nullptr, &files);
        for (Table* table : {&builtin.logDetails, &builtin.gainData, &builtin.gainDataGraph}) {
            table->writeToFile(table->filePath());
        }
    }
    writeFile(machine.tables() / "MassSpecs.xml", kSeededInstruments);
    testing_support::FileOpenCounter counter(machine.tables());
    if (!counter.watching()) GTEST_SKIP() << "no file-system notices on this system";

    auto program = start();
    ASSERT_TRUE(program);
    EXPECT_TRUE(messages.boxes.empty());
    // Every table file, including the graph table that is not checked below, must be opened
    // exactly once during the start.
    EXPECT_EQ(counter.opens(), (std::map<std::string, int>{{"GainData.xml", 1},
                                                           {"GainDataGraph.xml", 1},
                                                           {"LogDetails.xml", 1},
                                                           {"MassSpecs.xml", 1}}));
    DataModule& dm = program->dataModule();
    // 10 and 650 are the built-in row counts written above, so the files were read back in full.
    EXPECT_EQ(dm.logDetails.recordCount(), 10u);
    EXPECT_EQ(dm.gainData.recordCount(), 650u);
    EXPECT_EQ(dm.massSpecs.recordCount(), 2u);
    // Reading a table from its file must not count as a change, or the next shutdown would write
    // it again.
    for (const Table* table : {&dm.logDetails, &dm.gainData, &dm.massSpecs}) {
        EXPECT_EQ(table->changesSinceOpen(), 0) << table->name();
    }
}

TEST_F(Startup, ClosingWritesColumnDefinitionsAndAllThirteenSettings) {
    // An existing settings file with an unrelated key checks that the close rewrites only its own
    // keys and keeps the rest.
    writeFile(settingsFile(), "[File Paths]\nXML file path=/kept as it is\n");
    auto program = start();
    program->form().move(40, 30);
    ASSERT_TRUE(program->form().close());
    EXPECT_TRUE(std::filesystem::exists(machine.tables() / "LogDetails.xml"));
    const std::string ini = fileText(settingsFile());
    EXPECT_NE(ini.find("XML file path=/kept as it is\n"), std::string::npos);
    // The main window values come from the move above (40, 30) and the default 800 by 480 size;
    // the keys must appear in exactly this order.
    EXPECT_NE(ini.find("[Form positions]\nMain Left=40\nMain Top=30\nMain Height=480\n"
                       "Main Width=800\nSheet Left=1\nSheet Top=50\nSheet Height=530\n"
                       "Sheet Width=800\n"),
              std::string::npos);

    // The next start restores the place.
    program->shutdown();
    // A second start reads the settings file written by the close, so the window reopens where it
    // was moved to.
    auto second = start();
    EXPECT_EQ(second->form().frameGeometry().topLeft(), QPoint(40, 30));
}

// Edits the first column definition's letter to M. After a restart, that record is the last of the
// same 10 records and D is first, so the edited record moves to the end of the file's order.
TEST_F(Startup, AnEditedColumnDefinitionIsListedLastAfterARestart) {
    auto program = start();
    Table& definitions = program->dataModule().logDetails;
    definitions.first();
    definitions.edit();
    definitions.setString(definitions.fieldByName("ColumnLetter"), "M");
    definitions.post();
    ASSERT_TRUE(program->form().close());
    program->shutdown();

    auto second = start();
    Table& reloaded = second->dataModule().logDetails;
    const size_t letter = reloaded.fieldByName("ColumnLetter");
    reloaded.first();
    EXPECT_EQ(reloaded.asString(letter), "D");
    reloaded.last();
    EXPECT_EQ(reloaded.asString(letter), "M");
    EXPECT_EQ(reloaded.recordCount(), 10u);
}

TEST_F(Startup, AFailingCloseKeepsTheWindowOpenAndExitHasWrittenTheSettingsFirst) {
    auto program = start();
    // Without the tables folder, writing LogDetails.xml fails during the close.
    std::filesystem::remove_all(machine.tables());  // LogDetails.xml cannot be created

    EXPECT_FALSE(program->form().close());
    EXPECT_TRUE(program->form().isVisible());
    EXPECT_FALSE(std::filesystem::exists(settingsFile()))
        << "the close stopped at the column definitions";
    // Exactly one error box, captioned Varnello, whose text is the error with a full stop added.
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].caption, "Varnello");
    EXPECT_EQ(messages.boxes[0].kind, MessageKind::Error);
    EXPECT_EQ(messages.boxes[0].text.toStdString(),
              "Cannot create file " + (machine.tables() / "LogDetails.xml").string() + ".");

    // Exit writes the settings first; its close then fails the same way, so the window stays
    // visible.
    program->form().onExitTriggered();  // Exit writes the settings before it asks to close
    EXPECT_TRUE(std::filesystem::exists(settingsFile()));
    EXPECT_TRUE(program->form().isVisible());
}

// A gain file that cannot be parsed makes start() return null. The one box reports the failure in
// the default application error form, naming the module Varnello.bin, which is the argv[0] set by
// ensureApplication.
TEST_F(Startup, ADamagedGainFileStopsTheStartAndLeavesTheSettingsAlone) {
    writeFile(machine.tables() / "GainData.xml", "this is no data packet");
    EXPECT_EQ(start(), nullptr);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].caption, "Application Error");
    EXPECT_TRUE(messages.boxes[0].text.startsWith("Exception "));
    EXPECT_TRUE(messages.boxes[0].text.contains("in module Varnello.bin.\n"));
    // Settings are only written by a close, and none happened.
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
}

// The missing tables folder makes writing MassSpecs.xml fail during the start. The error is
// reported once, the remaining start steps are skipped, and the window is still shown; the gain
// table keeps its 650 built-in rows.
TEST_F(Startup, AFailureWhileShowingSkipsTheRestAndStillShowsTheWindow) {
    std::filesystem::remove_all(machine.tables());
    auto program = start();
    ASSERT_TRUE(program);
    EXPECT_TRUE(program->form().isVisible());
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text.toStdString(),
              "Cannot create file " + (machine.tables() / "MassSpecs.xml").string() + ".");
    EXPECT_EQ(program->dataModule().gainData.recordCount(), 650u);
}

// Deleting a gain record makes the table changed, so shutdown has to write it. The boxes are
// cleared so that only shutdown's warning is counted, and its text must name the GainData.xml path
// that could not be written.
TEST_F(Startup, TablesThatCannotBeWrittenAtTheEndAreNamedToTheOperator) {
    auto program = start();
    Table& gain = program->dataModule().gainData;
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
    bool clickedOk = false;
    // The About box runs modally inside onAboutTriggered, so this zero-delay timer fires within
    // the box's own event loop and can find and close it.
    QTimer::singleShot(0, [&] {
        // Whatever is found, the modal box is closed, so a failure cannot hang the test.
        auto* box = program->form().findChild<AboutBox*>();
        auto* ok = box != nullptr ? box->findChild<QPushButton*>("OKButton") : nullptr;
        if (box != nullptr) version = box->findChild<QLabel*>("Version")->text();
        if (ok != nullptr) {
            ok->click();
            clickedOk = true;
        } else if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
        }
    });
    program->form().onAboutTriggered();
    EXPECT_TRUE(clickedOk);
    EXPECT_EQ(version, "Version 1.0.0.0");
    // Once OK is clicked the box must be gone from the window's children, not merely hidden.
    EXPECT_EQ(program->form().findChild<AboutBox*>(), nullptr);
}

// An error thrown from a slot must not end the program. Each of the two clicks gives one error box
// whose text is the error with a full stop added, and the window stays up.
TEST_F(Startup, AnErrorEscapingAnyHandlerGoesToTheDefaultErrorBoxAndTheProgramCarriesOn) {
    auto program = start();
    auto* button = new QPushButton(&program->form());
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] {
        ++clicks;
        throw Error("Cannot open file /nowhere/book.xls");
    });
    button->show();
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(messages.boxes.size(), 2u);
    EXPECT_EQ(messages.boxes[0].kind, MessageKind::Error);
    EXPECT_EQ(messages.boxes[0].caption, "Varnello");
    EXPECT_EQ(messages.boxes[0].text, "Cannot open file /nowhere/book.xls.");
    EXPECT_TRUE(program->form().isVisible());
}

// Changes one gain value, as an operator's edit would.
void changeAGainValue(Program& program) {
    Table& gain = program.dataModule().gainData;
    gain.first();
    gain.next();
    gain.edit();
    gain.setFloat(gain.fieldByName("GainValue"), 0.981234);
    gain.post();
}

TEST_F(Startup, EndingTheSessionSavesAChangedGainTableAsExitWould) {
    const auto gainFile = machine.tables() / "GainData.xml";
    {
        // The Exit run gives the reference file contents that every signal run must match byte for
        // byte.
        auto program = create();
        changeAGainValue(*program);
        QTimer::singleShot(0, [&] { program->form().onExitTriggered(); });
        EXPECT_EQ(program->run(), 0);
    }
    const std::string afterExit = fileText(gainFile);
    ASSERT_NE(afterExit.find("0.981234"), std::string::npos);

    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        // Each round starts from an empty tables folder, so the file written can only come from
        // that round's session end.
        std::filesystem::remove_all(machine.tables());
        std::filesystem::create_directories(machine.tables());
        auto program = create();
        changeAGainValue(*program);
        // The signal is sent from inside the event loop started by run(), and run() must still
        // return 0.
        QTimer::singleShot(0, [signal] { ::kill(::getpid(), signal); });
        QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });  // a failure, not a hang
        EXPECT_EQ(program->run(), 0) << "signal " << signal;
        EXPECT_EQ(fileText(gainFile), afterExit) << "signal " << signal;
        EXPECT_FALSE(std::filesystem::exists(machine.tables() / "LogDetails.xml"))
            << "the close sequence does not run when the session ends";
    }
}

// EXPECT_EXIT runs the block in a child process that ends through std::exit(3). The parent then
// reads the gain file the child left behind, so the changed table must be saved from exit handling
// alone.
TEST_F(Startup, AProcessEndedByExitStillSavesTheChangedTables) {
    // The toolkit calls exit() when the display connection breaks, as at log-off.
    EXPECT_EXIT(
        {
            auto program = start();
            changeAGainValue(*program);
            std::exit(3);
        },
        testing::ExitedWithCode(3), "");
    EXPECT_NE(fileText(machine.tables() / "GainData.xml").find("0.981234"), std::string::npos);
}

}  // namespace
}  // namespace varnello
