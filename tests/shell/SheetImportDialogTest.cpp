/*
 * Tests the spreadsheet import dialog. Most tests use an in-memory spreadsheet control and a
 * scripted open dialog; the real file control is used for damaged, special and generated files.
 * Showing the dialog runs Open: the script answers with a path and file type, the control loads
 * the workbook, the sheet list and the per-sheet row limits are filled, and column A is scanned
 * for the To row. On OK the row texts are checked and written back to the settings. The fixture
 * sets every log column number to -1, so a test can tell whether a recompute from the column
 * letters took place.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <deque>
#include <functional>

#include "common/Error.h"
#include "datastore/DataModule.h"
#include "import/ColumnLetters.h"
#include "import/ImportSelection.h"
#include "platform/WorkbookFileDialog.h"
#include "shell/Settings.h"
#include "shell/SheetImportDialog.h"
#include "shell/ShellTestSupport.h"
#include "support/GuardedFifo.h"
#include "support/MemorySpreadsheetControl.h"
#include "support/WorkbookWriter.h"

namespace varnello {
namespace {

using testing_support::RecordingMessageBoxes;
using testing_support::ScratchFolder;

// Answers the open dialog from a script: a file with its type, or nothing for Cancel.
class ScriptedFileDialog : public WorkbookFileDialog {
  public:
    // Each call records the folder the dialog would start in. Answers are consumed from the front;
    // a nullopt answer, or running out of answers, acts as Cancel.
    std::optional<WorkbookChoice> choose(QWidget*, const std::string& startFolder) override {
        startFolders.push_back(startFolder);
        if (answers.empty()) return std::nullopt;
        std::optional<WorkbookChoice> answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<std::optional<WorkbookChoice>> answers;
    std::vector<std::string> startFolders;
};

// The memory control, with a look at the moment a workbook loads and a cell that fails.
class ProbedControl : public MemorySpreadsheetControl {
  public:
    // The hook runs just before the real load. This lets a test observe state at that moment, such
    // as the import path while loading.
    void readWorkbook(const std::filesystem::path& file, int16_t& fileType) override {
        if (beforeRead) beforeRead();
        MemorySpreadsheetControl::readWorkbook(file, fileType);
    }
    std::string text() const override {
        // Reading the text of the cell in failingRow throws Error, which makes one cell of column
        // A unreadable during the last-row scan.
        if (row() == failingRow) throw Error("cell cannot be read");
        return MemorySpreadsheetControl::text();
    }
    std::function<void()> beforeRead;
    int32_t failingRow = 0;
};

// Column A of a sheet holding values in the given rows.
MemoryWorkbook& columnA(MemoryWorkbook& book, const std::string& sheet,
                        const std::vector<std::pair<int32_t, int32_t>>& runs) {
    book.sheet(sheet);
    // Runs are inclusive row ranges. Every row in them gets a number in column 1 (column A), so
    // each of those cells counts as non-empty.
    for (const auto& [first, last] : runs) {
        for (int32_t row = first; row <= last; ++row)
            book.number(row, 1, 39448 + row);
    }
    return book;
}

class SheetImportDialogTest : public testing::Test {
  protected:
    SheetImportDialogTest() : dm("/nonexistent", nullptr, nullptr) {
        testing_support::ensureApplication();
        settings.dataImportPath = "/data/triton";
        settings.fromRowText = "2";
        settings.toRowText = "3";
        // Stale column numbers, so that a recompute shows.
        for (dm.logDetails.first(); !dm.logDetails.eof(); dm.logDetails.next()) {
            dm.logDetails.edit();
            dm.logDetails.setInteger(columnNumber(), -1);
            dm.logDetails.post();
        }
    }

    size_t columnNumber() const { return dm.logDetails.fieldByName("ColumnNumber"); }
    // Walks logDetails from first to eof, so the table's cursor is left at the end.
    std::vector<int32_t> columnNumbers() {
        std::vector<int32_t> numbers;
        for (dm.logDetails.first(); !dm.logDetails.eof(); dm.logDetails.next())
            numbers.push_back(dm.logDetails.asInteger(columnNumber()));
        return numbers;
    }
    // Gives the expected column numbers, derived from the ColumnLetter field with
    // columnLetterToNumber, for comparison with columnNumbers().
    std::vector<int32_t> numbersOfTheLetters() {
        const size_t letter = dm.logDetails.fieldByName("ColumnLetter");
        std::vector<int32_t> numbers;
        for (dm.logDetails.first(); !dm.logDetails.eof(); dm.logDetails.next())
            numbers.push_back(columnLetterToNumber(dm.logDetails.asString(letter)));
        return numbers;
    }

    // The workbook that the open dialog answers with, at /data/new/gains.xls.
    void offer(const MemoryWorkbook& book, int16_t fileType = 11) {
        // The same path is both registered with the memory control and queued as the open dialog's
        // answer, so Open finds the workbook. Type 11 is the default.
        control.addWorkbook("/data/new/gains.xls", book);
        files.answers.push_back(WorkbookChoice{"/data/new/gains.xls", fileType});
    }

    // Creates the dialog and shows it, which runs Open.
    SheetImportDialog& show(WorkbookControl* sheetControl = nullptr) {
        // A null sheetControl selects the memory control. The real file control is passed in for
        // tests that need actual files.
        dialog = std::make_unique<SheetImportDialog>(
            SheetImportContext{settings, selection, dm.logDetails, messages, files,
                               sheetControl ? sheetControl : &control, RegionalFormats{}});
        dialog->show();
        return *dialog;
    }

    template <typename T>
    T* child(const char* name) {
        T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString toRowText() { return child<QLineEdit>("eToRow")->text(); }
    void chooseSheet(int index) { child<QComboBox>("cbSheetName")->setCurrentIndex(index); }
    void pressOk() { QTest::mouseClick(child<QPushButton>("bbImport"), Qt::LeftButton); }
    std::vector<QString> messageTexts() const {
        std::vector<QString> texts;
        for (const auto& box : messages.boxes)
            texts.push_back(box.text);
        return texts;
    }

    DataModule dm;
    Settings settings;
    ImportSelection selection;
    RecordingMessageBoxes messages;
    ScriptedFileDialog files;
    ProbedControl control;
    WorkbookControl fileControl;  // reads real files
    std::unique_ptr<SheetImportDialog> dialog;
};

TEST_F(SheetImportDialogTest, ShowsOnlyOpenAndCancelUntilAWorkbookLoadsAndEnterCannotAccept) {
    MemoryWorkbook book;
    offer(columnA(book, "Data", {{2, 5}}));
    // Pushed to the front, so the Open run by show() is cancelled and the later button click
    // receives the offered workbook.
    files.answers.push_front(std::nullopt);  // the operator cancels the first open dialog
    SheetImportDialog& d = show();

    EXPECT_EQ(d.objectName(), "fmSheetImport");
    EXPECT_EQ(d.windowTitle(), "Import spreadsheet");
    EXPECT_EQ(files.startFolders, std::vector<std::string>{"/data/triton"});
    for (const char* name : {"bbImport", "SprdSheet", "gbDefineRows"})
        EXPECT_FALSE(child<QWidget>(name)->isVisible()) << name;
    EXPECT_TRUE(child<QWidget>("bbOpenSheet")->isVisible());
    EXPECT_EQ(child<QComboBox>("cbSheetName")->currentText(), "Sheet1");
    // With no workbook loaded, neither Return in the sheet name nor Enter on the dialog may accept
    // it.
    QTest::keyClick(child<QComboBox>("cbSheetName")->lineEdit(), Qt::Key_Return);
    QTest::keyClick(&d, Qt::Key_Enter);
    EXPECT_TRUE(d.isVisible());
    EXPECT_NE(d.result(), QDialog::Accepted);
    // The recompute runs even when Open was cancelled.
    EXPECT_EQ(columnNumbers(), numbersOfTheLetters()) << "recomputed without a workbook";

    QTest::mouseClick(child<QPushButton>("bbOpenSheet"), Qt::LeftButton);
    for (const char* name : {"bbImport", "SprdSheet", "gbDefineRows"})
        EXPECT_TRUE(child<QWidget>(name)->isVisible()) << name;
    // Once a workbook is loaded, Return in the From row field accepts. The To row is 5 because
    // column A holds rows 2 to 5.
    QTest::keyClick(child<QLineEdit>("eFromRow"), Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(selection.fromRow, 2);
    EXPECT_EQ(selection.toRow, 5);
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(SheetImportDialogTest, OpenRemembersTheFolderBeforeAndAfterLoadingAndFillsTheSheetList) {
    MemoryWorkbook book;
    columnA(book, "First", {{2, 4}});
    columnA(book, "Second", {{2, 8}});
    // Type 4 must reach readWorkbook unchanged, as readCalls()[0] shows.
    offer(book, 4);
    std::string pathWhileLoading;
    control.beforeRead = [&] { pathWhileLoading = settings.dataImportPath; };
    show();

    // While loading, the folder is stored with a trailing slash; after a successful load it is
    // stored without one.
    EXPECT_EQ(pathWhileLoading, "/data/new/");
    EXPECT_EQ(settings.dataImportPath, "/data/new");
    ASSERT_EQ(control.readCalls().size(), 1u);
    EXPECT_EQ(control.readCalls()[0].file, "/data/new/gains.xls");
    EXPECT_EQ(control.readCalls()[0].fileType, 4);
    EXPECT_EQ(selection.workbookName, "gains.xls");
    // Sheet indexes are 1-based here: the first sheet is 1, and choosing combo entry 1 later gives
    // 2.
    EXPECT_EQ(selection.sheetIndex, 1);
    // The list has ten entries even with two sheets. Entry 0 is the found limit, 5 (last row 4
    // plus one). The other nine keep 4, the first sheet's maximum row.
    EXPECT_EQ(selection.sheetRowLimits, (std::vector<int32_t>{5, 4, 4, 4, 4, 4, 4, 4, 4, 4}));
    auto* combo = child<QComboBox>("cbSheetName");
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), "Second");
    EXPECT_EQ(combo->currentText(), "First");
    EXPECT_EQ(toRowText(), "4");
    // Loading sets the control's view scale to 70.
    EXPECT_EQ(control.viewScale(), 70);
    EXPECT_EQ(columnNumbers(), numbersOfTheLetters());

    // The next Open starts in the new folder; a cancelled one keeps the workbook shown.
    QTest::mouseClick(child<QPushButton>("bbOpenSheet"), Qt::LeftButton);
    EXPECT_EQ(files.startFolders.back(), "/data/new");
    EXPECT_TRUE(child<QWidget>("SprdSheet")->isVisible());
}

TEST_F(SheetImportDialogTest, LoadErrorGoesToTheErrorBoxAndLeavesTheDialogWithoutAWorkbook) {
    ScratchFolder folder("varnello-dialog");
    const std::filesystem::path damaged = folder / "damaged.xls";
    testing_support::writeFile(damaged,
                               std::string("not\0a workbook", 14));  // text would read as CSV
    files.answers.push_back(WorkbookChoice{damaged, 11});
    SheetImportDialog& d = show(&fileControl);

    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].kind, MessageKind::Error);
    EXPECT_EQ(messages.boxes[0].caption, "Varnello");
    EXPECT_TRUE(messages.boxes[0].text.contains("damaged.xls"))
        << messages.boxes[0].text.toStdString();
    // The failed load leaves the path in its slashed form, as it was stored before loading.
    EXPECT_EQ(settings.dataImportPath, folder.path().string() + "/");
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(d.workbookLoaded());
    EXPECT_FALSE(child<QWidget>("bbImport")->isVisible());
    // All column numbers still being -1 shows that no recompute ran after the failure.
    EXPECT_EQ(columnNumbers(), std::vector<int32_t>(columnNumbers().size(), -1))
        << "no recompute after a failed load";
}

TEST_F(SheetImportDialogTest, AFifoOrAFolderIsRefusedAtOnceNamingIt) {
    ScratchFolder folder("varnello-dialog");
    testing_support::GuardedFifo fifo(folder / "pipe.xls");
    std::filesystem::create_directory(folder / "folder.xls");
    files.answers.push_back(WorkbookChoice{fifo.path(), 11});
    files.answers.push_back(WorkbookChoice{folder / "folder.xls", 11});
    show(&fileControl);
    // The second click consumes the second answer, the folder, so both refusals are recorded in
    // order.
    QTest::mouseClick(child<QPushButton>("bbOpenSheet"), Qt::LeftButton);

    EXPECT_EQ(messageTexts(),
              (std::vector<QString>{
                  QString::fromStdString("Cannot read workbook " + fifo.path().string() +
                                         ": it is a named pipe."),
                  QString::fromStdString("Cannot read workbook " +
                                         (folder / "folder.xls").string() + ": it is a folder."),
              }));
    // The pipe was refused without waiting on it as a reader.
    EXPECT_FALSE(fifo.readerWaited());
    EXPECT_FALSE(dialog->workbookLoaded());
}

TEST_F(SheetImportDialogTest, LoadsARealWorkbookFile) {
    ScratchFolder folder("varnello-dialog");
    // Builds a real workbook stream: two cell formats for columns 0 and 1, a header in row 0, data
    // in rows 1 to 20, and an empty second sheet. compoundFile wraps the stream before it is
    // written with an upper-case extension.
    xls::WorkbookStreamWriter writer;
    writer.addXf(0);
    const uint16_t date = writer.addXf(14);
    const uint16_t time = writer.addXf(20);
    writer.addSheet("Gains");
    writer.text(0, 0, "Date");
    for (uint16_t row = 1; row <= 20; ++row) {
        writer.number(row, 0, 39448 + row, date);
        writer.number(row, 1, 0.25 * (row % 4), time);
        writer.number(row, 2, 1.0 + row / 1000.0);
    }
    writer.addSheet("Notes");
    const std::vector<uint8_t> bytes = xls::compoundFile(writer.stream());
    testing_support::writeFile(folder / "gains.XLS", std::string(bytes.begin(), bytes.end()));
    files.answers.push_back(WorkbookChoice{folder / "gains.XLS", 11});
    SheetImportDialog& d = show(&fileControl);

    EXPECT_TRUE(messages.boxes.empty());
    // The data sits in zero-based rows 1 to 20, which are sheet rows 2 to 21, so the To row found
    // is 21.
    EXPECT_EQ(toRowText(), "21");
    EXPECT_EQ(child<QComboBox>("cbSheetName")->count(), 2);
    // Writes the dialog as the operator sees it, for the documentation.
    if (const char* picture = std::getenv("VARNELLO_DIALOG_PICTURE")) {
        d.resize(791, 497);
        QApplication::processEvents();
        d.grab().save(QString::fromLocal8Bit(picture));
    }
}

// runs are the filled rows of column A. toRowText and rowLimit are what Open must find.
// maxRowAfterSheetChange is the control's maximum row after switching to the other sheet and back.
struct LastRowCase {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> runs;  // rows of column A with values
    const char* toRowText;
    int32_t rowLimit;
    int32_t maxRowAfterSheetChange;
};

class FindLastRow : public SheetImportDialogTest,
                    public testing::WithParamInterface<LastRowCase> {};

TEST_P(FindLastRow, StopsAtTheFirstEmptyCellOfColumnA) {
    MemoryWorkbook book;
    columnA(book, "Data", GetParam().runs);
    columnA(book, "Other", {{2, 3}});
    offer(book);
    show();
    EXPECT_EQ(toRowText(), GetParam().toRowText);
    EXPECT_EQ(selection.sheetRowLimits[0], GetParam().rowLimit);

    // Switching to the other sheet and back runs the search again on sheet 1. It must yield the
    // same To row and leave the control's maximum row at the expected value.
    chooseSheet(1);
    chooseSheet(0);
    EXPECT_EQ(control.sheet(), 1);
    EXPECT_EQ(control.maxRow(), GetParam().maxRowAfterSheetChange);
    EXPECT_EQ(toRowText(), GetParam().toRowText);
    EXPECT_TRUE(messages.boxes.empty());
}

// Rows 1 to 66 give To row 66 and limit 67. An empty row 2 gives To row 0, limit 1 and maximum row
// 10. A gap at row 10 stops the scan at 9, giving limit 10.
INSTANTIATE_TEST_SUITE_P(
    ColumnA, FindLastRow,
    testing::Values(LastRowCase{"RowsTwoTo66", {{1, 66}}, "66", 67, 67},
                    LastRowCase{"RowTwoEmpty", {{3, 8}}, "0", 1, 10},
                    LastRowCase{"GapAtRowTen", {{2, 9}, {11, 30}}, "9", 10, 10}),
    [](const testing::TestParamInfo<LastRowCase>& info) { return std::string(info.param.name); });

TEST_F(SheetImportDialogTest, FindLastRowButtonReadsTheCurrentSheetAgain) {
    MemoryWorkbook book;
    offer(columnA(book, "Data", {{2, 12}}));
    show();
    child<QLineEdit>("eToRow")->setText("99");
    // The button scans column A again, replacing the typed 99 with 12 both in the field and in the
    // selection.
    QTest::mouseClick(child<QWidget>("sbFindLastRow"), Qt::LeftButton);
    EXPECT_EQ(toRowText(), "12");
    EXPECT_EQ(selection.toRow, 12);
    EXPECT_EQ(child<QWidget>("sbFindLastRow")->toolTip(), "Find end of file");
}

TEST_F(SheetImportDialogTest, SheetChangeMakesTheChosenSheetCurrentAndFindsItsLastRow) {
    MemoryWorkbook book;
    columnA(book, "First", {{2, 4}});
    columnA(book, "Second", {{2, 40}});
    offer(book);
    show();
    chooseSheet(1);

    // Combo entry 1 is sheet 2, both in the selection and in the control.
    EXPECT_EQ(selection.sheetIndex, 2);
    EXPECT_EQ(control.sheet(), 2);
    EXPECT_EQ(toRowText(), "40");
    // The first sheet keeps its limit of 5, while the second gets 41 from its last row of 40. The
    // control's maximum row follows the limit of the chosen sheet.
    EXPECT_EQ(selection.sheetRowLimits[0], 5);
    EXPECT_EQ(selection.sheetRowLimits[1], 41);
    EXPECT_EQ(control.maxRow(), 41);
    // After the sheet change the control's cursor is back at row 1, column 1.
    EXPECT_EQ(control.row(), 1);
    EXPECT_EQ(control.col(), 1);

    // Typed text that names a sheet chooses it; other text leaves the chosen sheet.
    QLineEdit* typed = child<QComboBox>("cbSheetName")->lineEdit();
    typed->clear();
    QTest::keyClicks(typed, "First");
    EXPECT_EQ(selection.sheetIndex, 1);
    typed->clear();
    QTest::keyClicks(typed, "Third");
    // "Third" names no sheet, so the previously chosen sheet stays current, and OK imports from
    // it.
    EXPECT_EQ(control.sheet(), 1);
    pressOk();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(selection.sheetIndex, 1);
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(SheetImportDialogTest, WorkbooksOfMoreThanTenSheetsKeepALimitPerSheet) {
    MemoryWorkbook book;
    // Sheet n has values in rows 2 to 1+n, so S12 ends at row 13: To row 13, limit 14.
    for (int sheet = 1; sheet <= 12; ++sheet)
        columnA(book, "S" + std::to_string(sheet), {{2, 1 + sheet}});
    offer(book);
    show();
    ASSERT_EQ(child<QComboBox>("cbSheetName")->count(), 12);
    EXPECT_EQ(selection.sheetRowLimits.size(), 12u);

    chooseSheet(11);
    EXPECT_EQ(toRowText(), "13");
    EXPECT_EQ(selection.sheetRowLimits[11], 14);
    EXPECT_EQ(control.maxRow(), 14);
    EXPECT_EQ(selection.sheetRowLimits[9], 2) << "the tenth entry keeps MaxRow of the first sheet";
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(SheetImportDialogTest, UnreadableColumnAGivesAWarningAndOpenCarriesOn) {
    MemoryWorkbook book;
    offer(columnA(book, "Data", {{2, 20}}));
    // Row 7 lies inside the filled rows 2 to 20, so the scan throws part way through column A.
    control.failingRow = 7;
    SheetImportDialog& d = show();

    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].kind, MessageKind::Warning);
    EXPECT_EQ(messages.boxes[0].caption, "Warning");
    EXPECT_EQ(messages.boxes[0].text, "Error reading data in column 1");
    // The failed scan leaves the To row field empty, but the workbook stays loaded and the column
    // numbers are still recomputed.
    EXPECT_EQ(toRowText(), "");
    EXPECT_EQ(selection.sheetRowLimits[0], 20) << "keeps the value Open gave it";
    EXPECT_TRUE(d.workbookLoaded());
    EXPECT_EQ(columnNumbers(), numbersOfTheLetters());
}

// An empty message means OK is accepted, and fromRow and toRow are checked only in that case. The
// remembered texts are what the settings must hold afterwards, whether or not the rows were
// accepted.
struct RowTextCase {
    const char* name;
    const char* from;
    const char* to;
    const char* message;  // empty: accepted
    int32_t fromRow, toRow;
    const char* rememberedFrom;
    const char* rememberedTo;
};

class RowTexts : public SheetImportDialogTest, public testing::WithParamInterface<RowTextCase> {};

TEST_P(RowTexts, AreRememberedUpperCasedAndCheckedOnOk) {
    MemoryWorkbook book;
    offer(columnA(book, "Data", {{2, 9}}));
    show();
    const RowTextCase& c = GetParam();
    child<QLineEdit>("eFromRow")->setText(QString::fromUtf8(c.from));
    child<QLineEdit>("eToRow")->setText(QString::fromUtf8(c.to));
    pressOk();

    EXPECT_EQ(settings.fromRowText, c.rememberedFrom);
    EXPECT_EQ(settings.toRowText, c.rememberedTo);
    // Every case, accepted or not, stores the row texts first; only then does the outcome split.
    if (*c.message == '\0') {
        EXPECT_TRUE(messages.boxes.empty());
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(selection.fromRow, c.fromRow);
        EXPECT_EQ(selection.toRow, c.toRow);
    } else {
        ASSERT_EQ(messages.boxes.size(), 1u);
        EXPECT_EQ(messages.boxes[0].kind, MessageKind::Notice);
        EXPECT_EQ(messages.boxes[0].caption, "Varnello");
        EXPECT_EQ(messages.boxes[0].text, c.message);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_NE(dialog->result(), QDialog::Accepted);
    }
}

// One message is for a bad From row text and one for a bad To row text. kRows is for two valid
// numbers where To is before From.
constexpr const char* kFromRow = "Incorrect value entered for From row";
constexpr const char* kToRow = "Incorrect value entered for To row";
constexpr const char* kRows = "Incorrect values entered for rows to import";

// $10 reads as 16 and 0x1f as 31, and the remembered text is upper-cased to 0X1F. Leading spaces
// are accepted but a trailing space is not. A negative From row passes. -$2 and 2147483648, one
// past the largest int32, are refused. Only a to z are upper-cased, so ä1x is remembered as ä1X.
INSTANTIATE_TEST_SUITE_P(
    OkButton, RowTexts,
    testing::Values(RowTextCase{"Plain", "2", "9", "", 2, 9, "2", "9"},
                    RowTextCase{"EqualRows", "7", "7", "", 7, 7, "7", "7"},
                    RowTextCase{"LeadingSpaces", "  3", "9", "", 3, 9, "  3", "9"},
                    RowTextCase{"DollarHex", "$10", "0x1f", "", 16, 31, "$10", "0X1F"},
                    RowTextCase{"NegativeFromRow", "-4", "0", "", -4, 0, "-4", "0"},
                    RowTextCase{"ToBeforeFrom", "2", "1", kRows, 2, 1, "2", "1"},
                    RowTextCase{"EmptyToRow", "2", "", kToRow, 0, 0, "2", ""},
                    RowTextCase{"LettersInFromRow", "abc", "9", kFromRow, 0, 0, "ABC", "9"},
                    RowTextCase{"TrailingSpace", "2 ", "9", kFromRow, 0, 0, "2 ", "9"},
                    RowTextCase{"SignedHex", "1", "-$2", kToRow, 0, 0, "1", "-$2"},
                    RowTextCase{"OutOfRange", "1", "2147483648", kToRow, 0, 0, "1", "2147483648"},
                    RowTextCase{"OnlyAToZUpperCased", "ä1x", "9", kFromRow, 0, 0, "ä1X", "9"}),
    [](const testing::TestParamInfo<RowTextCase>& info) { return std::string(info.param.name); });

// The same dialog is shown again after Cancel, to check that Escape also ends it with Rejected.
TEST_F(SheetImportDialogTest, CancelAndEscapeGiveCancel) {
    MemoryWorkbook book;
    offer(columnA(book, "Data", {{2, 9}}));
    SheetImportDialog& d = show();
    QTest::mouseClick(child<QPushButton>("bbCancel"), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_FALSE(d.isVisible());

    d.show();
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_FALSE(d.isVisible());
}

TEST(WorkbookOpenDialog, ListsWorkbooksOfEitherCaseUnderFourFilterEntries) {
    testing_support::ensureApplication();
    ScratchFolder folder("varnello-open");
    for (const char* name : {"upper.XLS", "lower.xls", "notes.txt", "log.xlsx", "GAINS.CSV"})
        testing_support::writeFile(folder / name, "x");
    const std::unique_ptr<QFileDialog> dialog(
        createWorkbookOpenDialog(nullptr, folder.path().string()));

    // The dialog must be Qt's own widget dialog, not the native one, so its combo box and list
    // view can be found by object name below.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->nameFilters(),
              QStringList({"Excel 97/Excel 8 (*.XLS)", "Excel 5 and 7/95 (*.XLS)",
                           "Excel workbook (*.XLSX)", "CSV text (*.CSV *.TXT)"}));
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), folder.path().string());
    EXPECT_NE(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Help), nullptr);
    // The first filter maps to file type 11 and the second to 4. The loop below also expects 11
    // for the xlsx and CSV entries.
    EXPECT_EQ(workbookFileType("Excel 97/Excel 8 (*.XLS)"), 11);
    EXPECT_EQ(workbookFileType("Excel 5 and 7/95 (*.XLS)"), 4);

    dialog->show();
    // The entries read as their names alone, and each lists the workbooks of either case.
    auto* entries = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->count(), 4);
    EXPECT_EQ(entries->itemText(0), "Excel 97/Excel 8");
    EXPECT_EQ(entries->itemText(1), "Excel 5 and 7/95");
    EXPECT_EQ(entries->itemText(2), "Excel workbook");
    EXPECT_EQ(entries->itemText(3), "CSV text");
    const QStringList listed[] = {{"lower.xls", "upper.XLS"},
                                  {"lower.xls", "upper.XLS"},
                                  {"log.xlsx"},
                                  {"GAINS.CSV", "notes.txt"}};
    auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    for (int entry : {0, 1, 2, 3}) {
        SCOPED_TRACE(entry);
        entries->setCurrentIndex(entry);
        // setCurrentIndex does not emit activated, which only user interaction sends, so the
        // signal is emitted by hand to make the dialog apply the filter.
        entries->activated(entry);
        QStringList shown;
        // The file list fills in only after events have run, so it is polled every 20 ms, up to
        // 100 times, until it has the expected number of names.
        for (int attempt = 0; attempt < 100 && shown.size() != listed[entry].size(); ++attempt) {
            QTest::qWait(20);
            shown.clear();
            for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
                shown << list->model()->index(row, 0, list->rootIndex()).data().toString();
        }
        // The list order is not fixed, so the names are sorted before comparing.
        shown.sort();
        EXPECT_EQ(shown, listed[entry]);
        EXPECT_EQ(workbookFileType(dialog->selectedNameFilter()), entry == 1 ? 4 : 11);
    }
}

}  // namespace
}  // namespace varnello
