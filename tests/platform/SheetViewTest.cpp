/*
 * Exercises SheetModel and SheetView against workbooks read from fixture files and against an
 * in-memory workbook of 65,536 rows. The model must follow the control as the sheet, the maximum
 * row and the file change, and it must pass Qt's model tester. The view must mirror the control's
 * active cell and write clicks back into the control; the control counts rows and columns from 1,
 * while model indexes count from 0. A last test checks how locales become xls format options.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QTableView>
#include <QTest>
#include <filesystem>

#include "platform/SheetModel.h"
#include "platform/SheetView.h"
#include "support/MemorySpreadsheetControl.h"

namespace varnello {
namespace {

// Workbooks that gnumeric wrote (tests/import/data).
const std::filesystem::path kData = VARNELLO_WORKBOOK_FIXTURES;

// One QApplication for the whole program, never destroyed: destroying it among the other
// static objects at exit crashes in Qt's input devices.
void app() {
    // Static, so argc and argv outlive the application created below.
    static int argc = 1;
    static char name[] = "test_sheet_view";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) {
        // Set before construction, so Qt picks the offscreen platform and needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

void load(WorkbookControl& control, const std::filesystem::path& file) {
    int16_t fileType = 11;
    control.readWorkbook(file, fileType);
}

TEST(SheetModel, FollowsTheControlAndPassesTheModelTester) {
    app();
    WorkbookControl control;
    SheetModel model(control);
    // The tester watches the model's signals through every change below; in Fatal mode it stops at
    // the first rule broken.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    load(control, kData / "gains-biff8.xls");
    EXPECT_EQ(model.rowCount(), 6);
    EXPECT_EQ(model.columnCount(), 26);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), "01.01.2008");
    // An empty cell yields an invalid QVariant.
    EXPECT_EQ(model.data(model.index(3, 3)), QVariant());
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "A");
    // Column 27 is past the 26 columns, so it has no header.
    EXPECT_EQ(model.headerData(27, Qt::Horizontal), QVariant());
    // Vertical headers number rows from 1, so section 5 shows 6.
    EXPECT_EQ(model.headerData(5, Qt::Vertical).toInt(), 6);
    EXPECT_EQ(model.data(model.index(1, 2), Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);

    control.setSheet(3);
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.columnCount(), 28);
    // Column 27 is the 28th, so its header is "AB", after "Z".
    EXPECT_EQ(model.headerData(27, Qt::Horizontal).toString(), "AB");
    // The row count follows the maximum row set on the control, here raising 4 to 10.
    control.setMaxRow(10);
    EXPECT_EQ(model.rowCount(), 10);
    control.setSheet(2);
    EXPECT_EQ(model.rowCount(), 1);
    load(control, kData / "gains-biff7.xls");
    EXPECT_EQ(model.rowCount(), 6);
}

TEST(SheetView, MarksTheActiveCellAndScales) {
    app();
    WorkbookControl control;
    load(control, kData / "gains-biff8.xls");
    SheetView view(control);
    view.resize(640, 240);
    view.show();
    control.setRow(3);
    control.setCol(2);
    control.setRow(4);  // moves are gathered; the last one shows
    QCoreApplication::processEvents();
    // The control's row 4, column 2, counted from 1, is model index (3, 1).
    EXPECT_EQ(view.table()->currentIndex(), view.model()->index(3, 1));

    // The operator clicking a cell moves the control's active cell.
    const QModelIndex target = view.model()->index(1, 2);
    QTest::mouseClick(view.table()->viewport(), Qt::LeftButton, {},
                      view.table()->visualRect(target).center());
    // Model index (1, 2) is control row 2, column 3.
    EXPECT_EQ(control.row(), 2);
    EXPECT_EQ(control.col(), 3);

    const int fullHeight = view.table()->verticalHeader()->defaultSectionSize();
    const int fullWidth = view.table()->horizontalHeader()->defaultSectionSize();
    control.setViewScale(70);
    EXPECT_LT(view.table()->verticalHeader()->defaultSectionSize(), fullHeight);
    // The width scales exactly to 70 percent, rounded down by integer division; the height only
    // has to shrink.
    EXPECT_EQ(view.table()->horizontalHeader()->defaultSectionSize(), fullWidth * 70 / 100);

    // An active cell outside the sheet has no mark.
    control.setRow(0);
    QCoreApplication::processEvents();
    // Row 0 lies outside the sheet, which counts from 1, so there is no current index.
    EXPECT_FALSE(view.table()->currentIndex().isValid());

    const QImage picture = view.grab().toImage();
    EXPECT_EQ(picture.size(), QSize(640, 240));
    // Setting this variable saves the grabbed picture for inspection.
    if (const char* path = std::getenv("VARNELLO_SHEET_VIEW_PNG")) picture.save(path);
}

TEST(SheetView, ShowsASheetOf65536Rows) {
    app();
    MemoryWorkbook book;
    // 65,536 rows by 12 columns; each cell holds row + col / 100, for example row 3, column 4
    // holds 3.04.
    for (int32_t row = 1; row <= 65536; ++row) {
        for (int32_t col = 1; col <= 12; ++col)
            book.number(row, col, row + col / 100.0);
    }
    MemorySpreadsheetControl control;
    control.addWorkbook("big.xls", book);
    load(control, "big.xls");
    SheetView view(control);
    view.resize(800, 400);
    view.show();
    EXPECT_EQ(view.model()->rowCount(), 65536);
    control.setRow(65536);
    control.setCol(12);
    QCoreApplication::processEvents();
    // The last control cell, (65536, 12), is model index (65535, 11).
    EXPECT_EQ(view.table()->currentIndex(), view.model()->index(65535, 11));
    EXPECT_FALSE(view.grab().isNull());
}

TEST(SheetView, RegionalSettingsBecomeFormatOptions) {
    // The format options use lower-case pattern letters, as in "dd.mm.yy", unlike Qt's "dd.MM.yy".
    const xls::FormatOptions german = formatOptionsOf(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(german.decimalSeparator, ',');
    EXPECT_EQ(german.thousandsSeparator, '.');
    EXPECT_EQ(german.shortDate, "dd.mm.yy");
    const xls::FormatOptions us = formatOptionsOf(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(us.decimalSeparator, '.');
    EXPECT_EQ(us.shortDate, "m/d/yy");
}

}  // namespace
}  // namespace varnello
