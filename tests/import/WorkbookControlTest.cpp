// The control over workbooks that gnumeric wrote as Excel 97 and as Excel 95
// (data/gains.gnumeric), and the in-memory control for the tests of its callers.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/Error.h"
#include "import/WorkbookControl.h"
#include "import/xls/WorkbookReader.h"
#include "support/MemorySpreadsheetControl.h"
#include "support/WorkbookWriter.h"

namespace varnello {
namespace {

// Checks `WorkbookControl` on two files gnumeric wrote, one per Excel version, and checks
// `MemorySpreadsheetControl` for the tests of the import. The parameterized suite loads each file
// in `SetUp`, then moves the cursor with `setRow`, `setCol` and `setSheet` and reads `text()` and
// `number()`. Other tests build workbooks in memory with `xls::WorkbookStreamWriter` and give the
// control a loader that parses those bytes for any path. They cover sheet selection errors, failed
// reads, format options, the equivalence of the ways cell text is produced, and listener removal
// during a notification.
const std::filesystem::path kData = VARNELLO_TEST_DATA_DIR;

struct Expected {
    int32_t row, col;
    const char* text;
    double number;
};

class GnumericWorkbook : public testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        int16_t fileType = 11;
        // The constructor is default, so loading reads the parameter's file from the data folder;
        // each test starts with sheet 1 current.
        control.readWorkbook(kData / GetParam(), fileType);
    }
    WorkbookControl control;
};

TEST_P(GnumericWorkbook, CellsGiveTheirTextAndNumber) {
    // Rows and columns start at 1. Places before the sheet (0, or negative) and past it read as
    // empty text and number 0.
    const Expected cells[] = {
        {1, 1, "Date", 0},
        {2, 1, "01.01.2008", 39448},
        {2, 2, "12:00:00", 0.5},
        {2, 3, "0.973619", 0.973619},
        {2, 4, "1.947", 1.947238},  // formula, "0.000"
        {2, 5, "Gain 1.0", 0},      // formula with a text result
        {3, 3, "-1.5", -1.5},
        {3, 5, "12.35%", 0.12345},
        {4, 2, "23:59:59", 0.999988425925926},
        {4, 4, "", 0},  // empty cell inside the data
        {4, 5, "2008-01-03 18:00", 39450.75},
        {5, 1, "29.02.1900", 60},
        {5, 3, "FALSE", 0},    // formula with a boolean result
        {5, 4, "#DIV/0!", 0},  // formula with an error result
        {5, 5, "", 0},         // formula with an empty text result
        {6, 1, "31.12.9999", 2958465},
        {6, 3, "1.23457E+11", 123456789012.0},
        {6, 5,
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC \xE2\x80\xA6",
         0},
        {0, 1, "", 0},  // before the sheet
        {1, 0, "", 0},
        {-5, -5, "", 0},
        {65537, 300, "", 0},  // past the sheet
    };
    for (const Expected& cell : cells) {
        control.setRow(cell.row);
        control.setCol(cell.col);
        // The row reads back as given, even when it is 0, negative or past the sheet.
        EXPECT_EQ(control.row(), cell.row);
        EXPECT_EQ(control.text(), cell.text) << cell.row << ", " << cell.col;
        EXPECT_EQ(control.number(), cell.number) << cell.row << ", " << cell.col;
    }
}

TEST_P(GnumericWorkbook, SheetsAreListedAndChosen) {
    ASSERT_EQ(control.numSheets(), 3);
    EXPECT_EQ(control.sheet(), 1);  // the first sheet is current after loading
    EXPECT_EQ(control.sheetNameByIndex(1), "Gains");
    EXPECT_EQ(control.sheetNameByIndex(2), "Empty");
    EXPECT_EQ(control.sheetNameByIndex(3), "Notes \xC3\xA4");
    // `maxRow` is the last row of the current sheet that holds a cell, so it changes with
    // `setSheet`: 6, then 4, then 1 for the empty sheet.
    EXPECT_EQ(control.maxRow(), 6);

    control.setSheet(3);
    control.setRow(1);
    control.setCol(1);
    EXPECT_EQ(control.number(), 7);
    control.setRow(4);
    // Column 28 lies well to the right of the data, showing that cells are found anywhere on the
    // sheet.
    control.setCol(28);
    EXPECT_EQ(control.text(), "TRUE");
    EXPECT_EQ(control.number(), 1);
    EXPECT_EQ(control.maxRow(), 4);

    control.setSheet(2);
    // An empty sheet still reports one row, the same floor as a control with no workbook.
    EXPECT_EQ(control.maxRow(), 1);
    EXPECT_EQ(control.text(), "");
}

TEST_P(GnumericWorkbook, EitherFileTypeLoadsEitherKind) {
    for (const int16_t given : {int16_t{4}, int16_t{11}}) {
        WorkbookControl other;
        int16_t fileType = given;
        // `fileType` is passed by reference, yet the value comes back unchanged, and either value
        // loads either file.
        other.readWorkbook(kData / GetParam(), fileType);
        EXPECT_EQ(fileType, given);  // a hint only: read, never changed
        EXPECT_EQ(other.numSheets(), 3);
        other.setRow(2);
        EXPECT_EQ(other.number(), 39448) << given;
    }
}

INSTANTIATE_TEST_SUITE_P(Excel97And95, GnumericWorkbook,
                         testing::Values("gains-biff8.xls", "gains-biff7.xls"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // Takes 5 characters from index 6, so "gains-biff8.xls" names its
                             // instance "biff8".
                             return std::string(info.param).substr(6, 5);
                         });

// Writers put cells in order, but a file may repeat a place or go back: the last cell read at
// a place counts, and rows are found wherever their cells came.
TEST(WorkbookSheet, CellsOutOfOrderOrRepeatedAreSortedAndTheLastCounts) {
    // `xls::Cell` counts rows and columns from 0, unlike the control.
    const auto number = [](uint32_t row, uint16_t col, double value) {
        xls::Cell cell;
        cell.row = row;
        cell.col = col;
        cell.number = value;
        return cell;
    };
    xls::Sheet sheet;
    // Two cells fall at (3, 1), with 1 and then 3. The later one, 3, must be the one kept, leaving
    // 3 cells in all.
    sheet.setCells({number(3, 1, 1), number(0, 2, 2), number(3, 1, 3), number(0, 0, 4)});
    // Row and column counts are the highest index plus 1: row 3 gives 4 rows, column 2 gives 3
    // columns.
    EXPECT_EQ(sheet.rowCount(), 4u);
    EXPECT_EQ(sheet.colCount(), 3u);
    ASSERT_EQ(sheet.cells().size(), 3u);
    EXPECT_EQ(sheet.find(3, 1)->number, 3);
    EXPECT_EQ(sheet.find(0, 0)->number, 4);
    EXPECT_EQ(sheet.find(0, 2)->number, 2);
    EXPECT_EQ(sheet.find(0, 1), nullptr);
    // Row 1 has no cells, so its range is empty; row 3 keeps one cell after the repeat is dropped.
    EXPECT_EQ(sheet.rowBegin(1), sheet.rowEnd(1));
    EXPECT_EQ(sheet.rowEnd(3) - sheet.rowBegin(3), 1);
}

TEST(WorkbookControl, SheetIndexOutsideTheWorkbookIsRefused) {
    WorkbookControl control;
    int16_t fileType = 11;
    control.readWorkbook(kData / "gains-biff8.xls", fileType);
    // Valid indexes run from 1 to the sheet count (3 here), so 0, 4 and -1 are all refused with
    // the same message.
    for (int32_t index : {0, 4, -1}) {
        try {
            control.setSheet(index);
            FAIL() << index;
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Sheet index " + std::to_string(index) +
                          " is out of range (the workbook has 3 sheets)");
        }
    }
    // A refused index leaves the current sheet where it was.
    EXPECT_EQ(control.sheet(), 1);
    EXPECT_THROW(control.sheetNameByIndex(4), Error);
}

TEST(WorkbookControl, AWorkbookThatCannotBeReadLeavesTheShownOneAsItWas) {
    WorkbookControl control;
    int16_t fileType = 11;
    control.readWorkbook(kData / "gains-biff8.xls", fileType);
    // Moving to sheet 3 first lets the test check that the failed read keeps the current sheet as
    // well as the workbook.
    control.setSheet(3);
    try {
        control.readWorkbook(kData / "not-a-workbook.gif", fileType);
        FAIL();
    } catch (const Error& error) {
        // The message names the file, but only that part of it is checked.
        EXPECT_NE(std::string(error.what()).find("not-a-workbook.gif"), std::string::npos);
    }
    EXPECT_EQ(control.numSheets(), 3);
    EXPECT_EQ(control.sheet(), 3);
}

TEST(WorkbookControl, WithoutAWorkbookItShowsOneEmptySheet) {
    WorkbookControl control;
    EXPECT_EQ(control.numSheets(), 1);
    EXPECT_EQ(control.sheetNameByIndex(1), "Sheet1");
    EXPECT_EQ(control.text(), "");
    // With nothing loaded, the control reports a single sheet named "Sheet1", empty text and a
    // `maxRow` of 1.
    EXPECT_EQ(control.maxRow(), 1);
}

TEST(WorkbookControl, MaxRowAndViewScaleChangeOnlyTheView) {
    MemorySpreadsheetControl control;
    control.addWorkbook("book.xls", MemoryWorkbook().number(50, 1, 5));
    int16_t fileType = 11;
    control.readWorkbook("book.xls", fileType);
    EXPECT_EQ(control.maxRow(), 50);
    // `setMaxRow` changes only what is reported: row 50 still reads 5 after the limit drops to 10.
    control.setMaxRow(10);
    EXPECT_EQ(control.maxRow(), 10);
    control.setRow(50);
    EXPECT_EQ(control.number(), 5);
    // Values are clamped to between 1 and 65536, so 0 gives 1 and 70000 gives 65536.
    control.setMaxRow(0);
    EXPECT_EQ(control.maxRow(), 1);
    control.setMaxRow(70000);
    EXPECT_EQ(control.maxRow(), 65536);
    control.setViewScale(70);
    EXPECT_EQ(control.viewScale(), 70);
}

// A control showing one workbook written here: a date in built-in format 14 at A1 and a date
// with time in 22 at B1; redefine14 gives 14 a FORMAT record of its own.
std::unique_ptr<WorkbookControl> builtinDatesControl(bool redefine14) {
    xls::WorkbookStreamWriter writer;
    // Writing a FORMAT record for index 14 lets the workbook's own code take the place of the
    // built-in short date.
    if (redefine14) writer.addFormat(14, "yyyy");
    writer.addXf(0);
    const uint16_t date = writer.addXf(14);
    const uint16_t dateTime = writer.addXf(22);
    writer.addSheet("Dates");
    // Row 0, column 0 here is row 1, column 1 for the control: serial 39448 in format 14. Column 1
    // gets 39448.75, which shows 18:00, in format 22.
    writer.number(0, 0, 39448, date);
    writer.number(0, 1, 39448.75, dateTime);
    const std::vector<uint8_t> stream = writer.stream();
    // The loader ignores the path and parses the captured bytes, so "dates.xls" never has to exist
    // on disk. The lambda holds its own copy of the stream.
    auto control = std::make_unique<WorkbookControl>([stream](const std::filesystem::path&) {
        return std::make_shared<const xls::Workbook>(xls::parseWorkbookStream(stream));
    });
    int16_t fileType = 11;
    control->readWorkbook("dates.xls", fileType);
    return control;
}

TEST(WorkbookControl, BuiltInShortDatesFollowTheRegionalSettings) {
    const auto control = builtinDatesControl(false);
    // Without format options, the built-in short date shows as "1/1/2008".
    EXPECT_EQ(control->cellText(1, 1), "1/1/2008");
    EXPECT_EQ(control->cellText(1, 2), "1/1/2008 18:00");
    for (const char* shortDate : {"dd.MM.yyyy", "yyyy-mm-dd"}) {
        xls::FormatOptions options;
        options.shortDate = shortDate;
        control->setFormatOptions(options);
        // Every option is checked against the fixed day, 1 January 2008, so only the pattern
        // changes the expected text.
        const std::string date = shortDate[0] == 'd' ? "01.01.2008" : "2008-01-01";
        EXPECT_EQ(control->cellText(1, 1), date);
        EXPECT_EQ(control->cellText(1, 2), date + " 18:00");
    }
    const auto redefined = builtinDatesControl(true);
    xls::FormatOptions options;
    options.shortDate = "dd.MM.yyyy";
    redefined->setFormatOptions(options);
    // With format 14 redefined, cell A1 follows the workbook's own code and shows only the year.
    // Format 22 has no record of its own, so it still takes its date part from `shortDate`.
    EXPECT_EQ(redefined->cellText(1, 1), "2008");  // the workbook's own code wins
    EXPECT_EQ(redefined->cellText(1, 2), "01.01.2008 18:00");
}

// The shown text of a cell is written in place, into a short buffer or by the token walk,
// whichever fits: every way must give what appending the text gives, under both settings.
TEST(WorkbookControl, EveryWayOfShowingACellGivesTheSameText) {
    const std::vector<std::string> codes = {"General",
                                            "0.000000",
                                            "#,##0.00",
                                            "#",
                                            "0%",
                                            "0.00E+00",
                                            "yyyy-mm-dd",
                                            "h:mm:ss",
                                            "dd.mm.yyyy hh:mm:ss",
                                            "\"Measured on \"dd.mm.yyyy\" at \"hh:mm:ss",
                                            "0.00;(0.00)"};
    // Each value is written under every code, so every cell of the grid has a different value and
    // format.
    const std::vector<double> values = {0,      0.3,        -0.3,          1.067153, 9.9999999996,
                                        -1,     12345.6785, 37306.3008912, 1e-7,     123456789.125,
                                        2958466};
    xls::WorkbookStreamWriter writer;
    std::vector<uint16_t> xfs;
    for (size_t i = 0; i < codes.size(); ++i) {
        // Custom formats are numbered from 164 upward, one per code, each with its own XF, so
        // column `c` uses code `c`.
        writer.addFormat(static_cast<uint16_t>(164 + i), codes[i]);
        xfs.push_back(writer.addXf(static_cast<uint16_t>(164 + i)));
    }
    writer.addSheet("Formats");
    for (size_t r = 0; r < values.size(); ++r) {
        for (size_t c = 0; c < xfs.size(); ++c)
            writer.number(static_cast<uint16_t>(r), static_cast<uint16_t>(c), values[r], xfs[c]);
    }
    const std::vector<uint8_t> stream = writer.stream();
    WorkbookControl control([stream](const std::filesystem::path&) {
        return std::make_shared<const xls::Workbook>(xls::parseWorkbookStream(stream));
    });
    int16_t fileType = 11;
    control.readWorkbook("formats.xls", fileType);
    xls::FormatOptions regional;
    regional.decimalSeparator = ',';
    regional.thousandsSeparator = '.';
    for (const xls::FormatOptions& options : {xls::FormatOptions{}, regional}) {
        control.setFormatOptions(options);
        // Both the default settings and the regional ones with decimal comma and thousands dot are
        // checked, against the same `DisplaySettings` built from the options.
        const xls::DisplaySettings settings(options);
        for (int32_t row = 1; row <= static_cast<int32_t>(values.size()); ++row) {
            for (int32_t col = 1; col <= static_cast<int32_t>(codes.size()); ++col) {
                std::string appended;
                // `appendDisplayText` appends the text for a cell to a string, and serves as the
                // reference every `cellText` path must match.
                control.workbook().appendDisplayText(*control.cellAt(row, col), settings, appended);
                EXPECT_EQ(control.cellText(row, col), appended)
                    << codes[static_cast<size_t>(col - 1)] << " "
                    << values[static_cast<size_t>(row - 1)];
            }
        }
    }
    control.setFormatOptions(regional);
    // Row 4, column 2 holds 1.067153 under "0.000000", written with the regional comma.
    EXPECT_EQ(control.cellText(4, 2), "1,067153");
    EXPECT_EQ(control.cellText(2, 4), "0,3");  // "#" shows nothing, and General then
    // 37306.3008912 keeps 0.3008912 of a day. That is 0.3008912 × 86400 ≈ 25997 s, which is 7 h 13
    // min 17 s.
    EXPECT_EQ(control.cellText(8, 8), "7:13:17");
    EXPECT_EQ(control.cellText(8, 10), "Measured on 19.02.2002 at 07:13:17");
}

// A listener that removes itself, or another one, when it is told.
struct Probe : WorkbookControl::Listener {
    WorkbookControl* control = nullptr;
    Probe* toRemove = nullptr;
    int calls = 0;
    // Each call is counted before any removal, so a listener that removes itself still counts as
    // told.
    void controlChanged(WorkbookControl::Change) override {
        ++calls;
        if (toRemove) control->removeListener(toRemove);
    }
};

TEST(WorkbookControl, ListenersRemovedDuringANotificationMissNothingElse) {
    WorkbookControl control;
    Probe first, second, third;
    for (Probe* probe : {&first, &second, &third}) {
        probe->control = &control;
        control.addListener(probe);
    }
    first.toRemove = &first;   // leaves while it is told: the next one is still told
    second.toRemove = &third;  // removes one not yet told: that one is not called
    // Moving the row is enough to make the control notify its listeners.
    control.setRow(2);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    // Third was removed by second before its turn, so it was never called.
    EXPECT_EQ(third.calls, 0);
    second.toRemove = nullptr;
    control.setRow(3);
    // On the second notification, only second is still registered: first removed itself, and
    // second had removed third.
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 2);
    EXPECT_EQ(third.calls, 0);
}

TEST(MemorySpreadsheetControl, ServesItsWorkbooksAndRecordsTheCalls) {
    MemorySpreadsheetControl control;
    control.addWorkbook("/data/gain.xls", MemoryWorkbook()
                                              .sheet("Log")
                                              .text(1, 1, "Date")
                                              .number(2, 1, 39448, "dd.mm.yyyy")
                                              .number(2, 2, 0.5, "hh:mm")
                                              .number(2, 3, 0.973619)
                                              .sheet("Other")
                                              .text(1, 1, "x"));
    int16_t fileType = 4;
    control.readWorkbook("/data/gain.xls", fileType);
    control.refreshView();
    // The control keeps each `readWorkbook` call, with its path and file type, in `readCalls`.
    ASSERT_EQ(control.readCalls().size(), 1u);
    EXPECT_EQ(control.readCalls()[0].file, "/data/gain.xls");
    EXPECT_EQ(control.readCalls()[0].fileType, 4);
    EXPECT_EQ(control.refreshCount(), 1);
    EXPECT_EQ(control.numSheets(), 2);
    EXPECT_EQ(control.sheetNameByIndex(1), "Log");
    control.setRow(2);
    control.setCol(1);
    // Cells take their text from the format given in `MemoryWorkbook`: "dd.mm.yyyy" shows 39448 as
    // 01.01.2008.
    EXPECT_EQ(control.text(), "01.01.2008");
    EXPECT_EQ(control.number(), 39448);
    control.setCol(2);
    EXPECT_EQ(control.text(), "12:00");

    try {
        control.readWorkbook("/data/missing.xls", fileType);
        FAIL();
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(),
                     "Cannot read workbook /data/missing.xls: the file cannot be opened");
    }
    // The failed read is still recorded as a call, but the loaded workbook stays the same.
    EXPECT_EQ(control.readCalls().size(), 2u);
    EXPECT_EQ(control.sheetNameByIndex(1), "Log");
}

}  // namespace
}  // namespace varnello
