// The window's Add Data and varnello-cli import --merge-into read one CSV gain log into the same
// records: both take the regional settings from the locale environment. Qt reads the system
// locale once per process, so ctest runs this program once under each locale of the table
// (LC_ALL), and the test takes the row of the locale it runs under.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>

#include "cli/CliTestSupport.h"
#include "datastore/DataModule.h"
#include "platform/WorkbookFileDialog.h"
#include "shell/DefinitionTab.h"
#include "shell/LookupComboBox.h"
#include "shell/Program.h"
#include "shell/SheetImportDialog.h"
#include "shell/ShellTestSupport.h"

namespace varnello {
namespace {

using testing_support::AnsweringFileDialog;
using testing_support::ScratchFolder;

// A gain log as an instrument in the region writes it, and its two calibrations' date-times
// as the region reads them.
struct Region {
    const char* locale;
    const char* csv;
    const char* first;
    const char* second;
};

const char* const kSlashLog =
    "Date;Time;Gain\n03/04/2024;0.375;1.000012\n12/04/2024;0.5;1.000013\n";

const Region kRegions[] = {
    {"en_US", kSlashLog, "2024-03-04T09:00:00.000", "2024-12-04T12:00:00.000"},
    {"en_GB", kSlashLog, "2024-04-03T09:00:00.000", "2024-04-12T12:00:00.000"},
    {"de_DE", "Datum;Zeit;Gain\n03.04.2024;09:00:00;1,000012\n12.04.2024;12:00:00;1,000013\n",
     "2024-04-03T09:00:00.000", "2024-04-12T12:00:00.000"},
};

TEST(RegionalCsv, AddDataAndMergeIntoGiveTheSameRecords) {
    const QString locale = QLocale::system().name();
    const Region* region = nullptr;
    for (const Region& r : kRegions) {
        if (locale == QString::fromLatin1(r.locale)) region = &r;
    }
    ASSERT_NE(region, nullptr) << "run under LC_ALL=en_US.UTF-8, en_GB.UTF-8 or de_DE.UTF-8, not "
                               << locale.toStdString();

    testing_support::ensureApplication();
    testing_support::ScratchMachine machine;
    testing_support::RecordingMessageBoxes messages;
    ScratchFolder folder{"varnello-regional-csv"};
    const std::filesystem::path log = folder / "gains.csv";
    testing_support::writeFile(log, region->csv);

    // The window, with the regional settings a run of the program takes.
    const ProgramContext run(MachinePaths{machine.dir}, "Varnello.bin", messages);
    Program program(run.context);
    ASSERT_TRUE(program.create());
    MainWindow& form = program.form();
    form.show();
    auto chooser = std::make_unique<AnsweringFileDialog>();
    chooser->answer = WorkbookChoice{log, 11};
    form.setWorkbookFileDialog(std::move(chooser));
    LookupComboBox& instrument = form.definitionContents()->instrumentChoice();
    instrument.chooseRow(1);
    Table& gain = program.dataModule().gainData;
    gain.emptyTable();
    QTimer::singleShot(0, [&] {
        auto* dialog = form.findChild<SheetImportDialog*>("fmSheetImport");
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>("eFromRow")->setText("2");
        dialog->findChild<QLineEdit*>("eToRow")->setText("3");
        dialog->findChild<QPushButton*>("bbImport")->click();
    });
    form.findChild<QAction*>("AddData1")->trigger();
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, "20 records added, 0 updated, 0 unchanged.");

    // The command line on the same log and column definitions.
    TableFiles files{'.'};
    files.write(program.dataModule().logDetails, folder / "LogDetails.xml");
    files.write(gain, folder / "Window.xml");
    const cli::CliRun merged =
        cli::run({"import", log.string(), "--instrument", instrument.key(), "--from", "2", "--to",
                  "3", "--definitions", (folder / "LogDetails.xml").string(), "--merge-into",
                  (folder / "Cli.xml").string()});
    ASSERT_EQ(merged.code, 0) << merged.err;

    const std::string window = cli::run({"dump-table", (folder / "Window.xml").string()}).out;
    EXPECT_EQ(cli::run({"dump-table", (folder / "Cli.xml").string()}).out, window);
    EXPECT_NE(window.find(instrument.key() + "," + region->first + ",1,1.000012,2\n"),
              std::string::npos)
        << window;
    EXPECT_NE(window.find(instrument.key() + "," + region->second + ",1,1.000013,3\n"),
              std::string::npos)
        << window;
}

}  // namespace
}  // namespace varnello
