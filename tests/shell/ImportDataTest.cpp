/*
 * Drives File, Open and File, Add Data end to end through the sheet import dialog, using workbooks
 * built by writeGainWorkbook. It then checks the gain table, the current tab, the chart, the
 * source sheet and the message boxes. Each test sets the file dialog's answer and picks an
 * instrument first, except the one that tests having none. The modal import dialog is handled by a
 * zero-delay timer queued before the menu action fires. Settings and recorded message boxes come
 * from the ProgramTest base and are read after the action returns.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <functional>

#include "datastore/DataModule.h"
#include "graphs/PointChart.h"
#include "import/WorkbookControl.h"
#include "platform/WorkbookFileDialog.h"
#include "shell/DefinitionTab.h"
#include "shell/GainWorkbook.h"
#include "shell/LookupComboBox.h"
#include "shell/MainWindow.h"
#include "shell/ProgramTestSupport.h"
#include "shell/SheetImportDialog.h"

namespace varnello {
namespace {

using testing_support::AnsweringFileDialog;
using testing_support::ScratchFolder;
using testing_support::writeGainWorkbook;

class ImportData : public testing_support::ProgramTest {
  protected:
    void SetUp() override {
        program = start();
        ASSERT_TRUE(program);
        // The form owns the answering file dialog, and `files` keeps a plain pointer to it so each
        // test can set the workbook the next open returns; the pointer is valid while the program
        // lives.
        auto owned = std::make_unique<AnsweringFileDialog>();
        files = owned.get();
        form().setWorkbookFileDialog(std::move(owned));
        // Boxes shown while the program started are dropped, so each test counts only the ones its
        // own import raised.
        messages.boxes.clear();
    }
    MainWindow& form() { return program->form(); }
    Table& gain() { return program->dataModule().gainData; }
    QTabWidget* pages() { return form().findChild<QTabWidget*>("PageControl1"); }
    QWidget* sourceView() { return form().findChild<QWidget*>("SprdSheetSource"); }
    void chooseNeptune() { form().definitionContents()->instrumentChoice().chooseRow(1); }

    // Runs File, Import Data (or another command of the dialog); `inDialog` acts on the
    // dialog while it is shown.
    void importData(const std::function<void(SheetImportDialog&)>& inDialog,
                    const char* action = "Open1") {
        // Queued at zero delay, this runs once the action's dialog is showing in its own event
        // loop. The checks after trigger, and the by-reference capture of inDialog, both rely on
        // the dialog having closed before trigger returns.
        QTimer::singleShot(0, [&] {
            auto* dialog = form().findChild<SheetImportDialog*>("fmSheetImport");
            ASSERT_NE(dialog, nullptr);
            inDialog(*dialog);
        });
        form().findChild<QAction*>(action)->trigger();
    }
    static void pressOk(SheetImportDialog& dialog, int sheet = 2) {
        // Sheet numbers count from 1 and combo indexes from 0, so the default 2 picks index 1, the
        // workbook's "Gains" sheet.
        dialog.findChild<QComboBox*>("cbSheetName")->setCurrentIndex(sheet - 1);
        dialog.findChild<QPushButton*>("bbImport")->click();
    }

    std::unique_ptr<Program> program;
    AnsweringFileDialog* files = nullptr;
    ScratchFolder folder{"varnello-import"};
};

TEST_F(ImportData, FillsTheGainTableFromTheChosenSheetAndShowsTheGainDataTab) {
    chooseNeptune();
    files->answer = WorkbookChoice{writeGainWorkbook(folder.path(), 3), 4};
    // The sheet position is set before the import and checked after it, to show that the import
    // leaves the saved position unchanged.
    settings.sheetLeft = 40;
    settings.sheetTop = 60;
    importData([](SheetImportDialog& dialog) { pressOk(dialog); });

    EXPECT_TRUE(messages.boxes.empty());
    ASSERT_EQ(gain().rowCount(), 30u);  // rows 2 to 4, ten definitions each
    const size_t machine = gain().fieldByName("MachineID");
    const size_t value = gain().fieldByName("GainValue");
    const size_t row = gain().fieldByName("iRow");
    EXPECT_EQ(gain().asStringAt(0, machine), "NEP");
    // The last record comes from sheet row 4 (writer row index 3) and column L (index 11). Its
    // gain is 3 + 11 / 100 = 3.11, and its iRow is the 1-based sheet row, 4.
    EXPECT_DOUBLE_EQ(gain().asFloatAt(29, value), 3.11);
    EXPECT_EQ(gain().asStringAt(29, row), "4");
    EXPECT_EQ(gain().position(), 0u);
    EXPECT_EQ(pages()->currentWidget()->objectName(), "tsGainData");
    EXPECT_FALSE(form().pointChart().visible());
    EXPECT_FALSE(sourceView()->isHidden());
    EXPECT_EQ(form().sourceSheet().sheet(), 2);
    EXPECT_EQ(form().importSelection().workbookName, "gains.xls");
    EXPECT_EQ(settings.sheetLeft, 40);
    EXPECT_EQ(settings.sheetTop, 60);
}

// A second Open that fails to load a same-named workbook from another folder leaves the first
// one shown, and OK imports that one although the import folder has moved on.
TEST_F(ImportData, OkImportsTheWorkbookTheDialogShowsAfterAFailedOpen) {
    chooseNeptune();
    ScratchFolder other{"varnello-import-other"};
    // The explicit length of 14 keeps the embedded NUL in the file; without it the string would
    // end at that byte.
    testing_support::writeFile(other / "gains.xls",
                               std::string("not\0a workbook", 14));  // text would read as CSV
    files->answer = WorkbookChoice{writeGainWorkbook(folder.path(), 3), 11};
    importData([&](SheetImportDialog& dialog) {
        // While the dialog is open, the next open answers with the broken file in the other
        // folder; OK is then pressed with the first workbook still shown.
        files->answer = WorkbookChoice{other / "gains.xls", 11};
        dialog.findChild<QPushButton*>("bbOpenSheet")->click();
        pressOk(dialog);
    });

    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_TRUE(messages.boxes[0].text.contains(QString::fromStdString(other.path().string())))
        << messages.boxes[0].text.toStdString();
    // The failed open still moves the remembered import folder, stored with a trailing slash,
    // while the selection keeps the first folder's file.
    EXPECT_EQ(settings.dataImportPath, other.path().string() + "/");
    EXPECT_EQ(form().importSelection().workbookPath, folder / "gains.xls");
    ASSERT_EQ(gain().rowCount(), 30u);
    EXPECT_DOUBLE_EQ(gain().asFloatAt(29, gain().fieldByName("GainValue")), 3.11);
    EXPECT_FALSE(sourceView()->isHidden());
}

// A bad date in the last row ends the import with the history as it was.
TEST_F(ImportData, AFailedImportLeavesTheGainTableAsItWas) {
    chooseNeptune();
    const size_t before = gain().rowCount();
    // badDateRow 4 matches the writer's last row index 3 (3 + 1 == 4), so that row's date serial
    // is 3e6, and the table must stay at its earlier count.
    files->answer = WorkbookChoice{writeGainWorkbook(folder.path(), 3, 4), 11};
    importData([](SheetImportDialog& dialog) { pressOk(dialog); });

    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, "Invalid argument to date encode.");
    EXPECT_EQ(gain().rowCount(), before);
    // After a failed import the chart stays shown and the Define tab stays current, unlike after a
    // successful one.
    EXPECT_TRUE(form().pointChart().visible());
    EXPECT_EQ(pages()->currentWidget()->objectName(), "tsDefine");
}

TEST_F(ImportData, WithoutAnInstrumentNothingIsLoadedOrChanged) {
    // No instrument is chosen, so the empty instrument value fails to convert to text; that error
    // is checked below.
    const size_t before = gain().rowCount();
    files->answer = WorkbookChoice{writeGainWorkbook(folder.path(), 3), 11};
    importData([](SheetImportDialog& dialog) { pressOk(dialog); });

    ASSERT_EQ(messages.boxes.size(), 1u);
    // A message ending in ")" gets no full stop.
    EXPECT_EQ(messages.boxes[0].text,
              "Could not convert variant of type (Null) into type (String)");
    EXPECT_EQ(gain().rowCount(), before);
    EXPECT_TRUE(sourceView()->isHidden());
}

TEST_F(ImportData, ACancelledDialogKeepsTheTableButHidesTheChartAndTheSheet) {
    chooseNeptune();
    const size_t before = gain().rowCount();
    settings.sheetWidth = 700;
    // Rejecting closes the dialog as Cancel does. The tab still switches and the chart and sheet
    // still hide, but the table and the saved sheet width stay as they were.
    importData([](SheetImportDialog& dialog) { dialog.reject(); });

    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(gain().rowCount(), before);
    EXPECT_EQ(pages()->currentWidget()->objectName(), "tsGainData");
    EXPECT_FALSE(form().pointChart().visible());
    EXPECT_TRUE(sourceView()->isHidden());
    EXPECT_EQ(settings.sheetWidth, 700);
}

TEST_F(ImportData, AddDataMergesTheRowsAndShowsTheCounts) {
    chooseNeptune();
    files->answer = WorkbookChoice{writeGainWorkbook(folder.path(), 2), 11};
    importData([](SheetImportDialog& dialog) { pressOk(dialog); });
    ASSERT_EQ(gain().rowCount(), 20u);
    // The Define tab and a visible chart are restored so the checks after Add Data show that it
    // switches them again.
    pages()->setCurrentIndex(0);
    form().pointChart().setVisible(true);

    // The writer's values depend only on the row, so the first two sheet rows match the earlier
    // import. Only sheet row 4's ten records are new, giving 10 added and 20 unchanged.
    files->answer = WorkbookChoice{writeGainWorkbook(folder.path(), 3), 11};
    importData([](SheetImportDialog& dialog) { pressOk(dialog); }, "AddData1");

    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].kind, MessageKind::Notice);
    EXPECT_EQ(messages.boxes[0].caption, "Varnello");
    EXPECT_EQ(messages.boxes[0].text, "10 records added, 0 updated, 20 unchanged.");
    ASSERT_EQ(gain().rowCount(), 30u);
    EXPECT_DOUBLE_EQ(gain().asFloatAt(29, gain().fieldByName("GainValue")), 3.11);
    EXPECT_EQ(gain().position(), 0u);
    EXPECT_EQ(pages()->currentWidget()->objectName(), "tsGainData");
    EXPECT_FALSE(form().pointChart().visible());
    EXPECT_FALSE(sourceView()->isHidden());
    // Add Data must sit right after Open in the File menu, with & marking its shortcut letter.
    const QList<QAction*> file = form().findChild<QMenu*>("File1")->actions();
    ASSERT_GE(file.size(), 2);
    EXPECT_EQ(file[0]->objectName(), "Open1");
    EXPECT_EQ(file[1]->objectName(), "AddData1");
    EXPECT_EQ(file[1]->text(), "&Add Data");
}

TEST_F(ImportData, AFailedAddDataLeavesTheGainTableAsItWasAndNamesTheRow) {
    chooseNeptune();
    const size_t before = gain().rowCount();
    // As in the failed Open, the bad serial is in sheet row 4, and Add Data puts that row in front
    // of the message.
    files->answer = WorkbookChoice{writeGainWorkbook(folder.path(), 3, 4), 11};
    importData([](SheetImportDialog& dialog) { pressOk(dialog); }, "AddData1");

    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].kind, MessageKind::Error);
    EXPECT_EQ(messages.boxes[0].text, "Row 4: Invalid argument to date encode.");
    EXPECT_EQ(gain().rowCount(), before);
    EXPECT_EQ(pages()->currentWidget()->objectName(), "tsDefine");
}

}  // namespace
}  // namespace varnello
