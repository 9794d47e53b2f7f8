/*
 * Drives the CSV reader through readCsvBytes, readCsvFile, detectDialect and decodeCsvText. It
 * covers dialect detection, value conversion, exact rounding of numbers, quoting and line ends,
 * text encodings, worksheet limits and file errors. The helpers turn a string into bytes and a
 * thrown Error into its message, so most checks read a short text and look up cells of the first
 * sheet by row and column. Expected values are serials, where 44317 is 1 May 2021 and the fraction
 * is the time of day.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "common/Error.h"
#include "import/csv/CsvReader.h"
#include "support/ScratchFolder.h"

namespace varnello::csv {
namespace {

// The span views the string's bytes without copying, so the text must outlive it.
std::span<const uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

xls::Workbook read(std::string_view text, const CsvOptions& options = {}) {
    return readCsvBytes(bytesOf(text), options);
}

std::string readError(std::string_view text) {
    try {
        read(text);
    } catch (const Error& error) {
        return error.what();
    }
    // A read that succeeds yields "no error", so the comparison fails with a readable message.
    return "no error";
}

TEST(CsvDialectTest, DetectsDelimiterAndDecimalSeparator) {
    struct Case {
        const char* text;
        CsvDialect dialect;
    };
    // Each case gives {delimiter, decimal separator}. Text with one column, or with none, gets a
    // comma and a point.
    const Case cases[] = {
        {"a,b\n1.5,2\n", {',', '.'}},
        // Every line has as many commas as semicolons: the decimal commas make no numbers.
        {"1,5;2,5\n3,5;4,5\n", {';', ','}},
        {"a;b\n1.5;2\n", {';', '.'}},
        {"a\tb\n1,5\t2\n", {'\t', ','}},
        // Semicolons inside quotes do not count.
        {"\"x;y\",1\n\"z;w\",2\n", {',', '.'}},
        // A comma-separated text with commas in quotes only on the first line.
        {"name,note\n\"a, b\",1\nc,2\n", {',', '.'}},
        {"Gain\n1.5\n", {',', '.'}},
        {"", {',', '.'}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detectDialect(c.text), c.dialect) << c.text;
    }
}

TEST(CsvReaderTest, ConvertsValues) {
    struct Case {
        const char* field;
        xls::CellKind kind;
        double number;        // the number or date serial
        const char* display;  // under the default display settings
    };
    // Fractions of a second are kept to the millisecond, so .123456 counts as 0.123 / 86400. A
    // time that follows a date displays without seconds, while a time on its own keeps them.
    const Case cases[] = {
        {"1.5", xls::CellKind::Number, 1.5, "1.5"},
        {"-2e3", xls::CellKind::Number, -2000, "-2000"},
        {"+.25", xls::CellKind::Number, 0.25, "0.25"},
        {" 7 ", xls::CellKind::Number, 7, "7"},
        {"2021-05-01", xls::CellKind::Number, 44317, "5/1/2021"},
        {"2021-05-01T12:00:00", xls::CellKind::Number, 44317.5, "5/1/2021 12:00"},
        {"2021-05-01 06:00", xls::CellKind::Number, 44317.25, "5/1/2021 6:00"},
        {"2021-05-01 12:00:00.5", xls::CellKind::Number, 44317.5 + 0.5 / 86400, "5/1/2021 12:00"},
        {"2021-05-01T12:00:00.123456", xls::CellKind::Number, 44317.5 + 0.123 / 86400,
         "5/1/2021 12:00"},
        {"12:34:56", xls::CellKind::Number, (12 * 3600 + 34 * 60 + 56) / 86400.0, "12:34:56"},
        {"6:30", xls::CellKind::Number, 6.5 / 24, "6:30"},
        // The regional short date is dd/MM/yyyy by default.
        {"01/05/2021", xls::CellKind::Number, 44317, "5/1/2021"},
        {"01/05/2021 18:00", xls::CellKind::Number, 44317.75, "5/1/2021 18:00"},
        // Texts that look almost like values stay as they are.
        {"1,000.5", xls::CellKind::Text, 0, "1,000.5"},
        {"1.2.3", xls::CellKind::Text, 0, "1.2.3"},
        {"1e", xls::CellKind::Text, 0, "1e"},
        {"inf", xls::CellKind::Text, 0, "inf"},
        {"0x10", xls::CellKind::Text, 0, "0x10"},
        {"1e999", xls::CellKind::Text, 0, "1e999"},
        {"2021-02-30", xls::CellKind::Text, 0, "2021-02-30"},
        {"1899-12-01", xls::CellKind::Text, 0, "1899-12-01"},
        {"24:00", xls::CellKind::Text, 0, "24:00"},
        {"12:3", xls::CellKind::Text, 0, "12:3"},
        {"3 May 2021", xls::CellKind::Text, 0, "3 May 2021"},
        {"TRUE", xls::CellKind::Text, 0, "TRUE"},
        {"Amp 1", xls::CellKind::Text, 0, "Amp 1"},
    };
    const xls::DisplaySettings settings;
    for (const Case& c : cases) {
        // The field sits quoted under a header line, so it lands at row 1, column 0, and quoting
        // does not stop conversion. The case " 7 " shows that spaces inside the quotes are
        // trimmed.
        const xls::Workbook book = read(std::string("x\n\"") + c.field + "\"\n");
        const xls::Cell* cell = book.sheets.at(0).find(1, 0);
        ASSERT_NE(cell, nullptr) << c.field;
        EXPECT_EQ(cell->kind, c.kind) << c.field;
        if (c.kind == xls::CellKind::Number) {
            // Times are fractions of a day, e.g. 6:30 is 6.5 / 24, so numbers are compared to
            // within 1e-9.
            EXPECT_NEAR(cell->number, c.number, 1e-9) << c.field;
        }
        EXPECT_EQ(book.displayText(*cell, settings), c.display) << c.field;
    }
}

// Each parse must give the very double that strtod gives. That includes 9007199254740993, which
// lies between two doubles, and the smallest normal double, 2.2250738585072014e-308.
TEST(CsvReaderTest, ReadsNumbersToTheNearestDouble) {
    // Short decimals take a quicker path than long ones or exponents; all round as strtod.
    for (const char* field :
         {"0.1", "1.0234", "-0.999999", "0.3", "123456789012345", "1234567890123456",
          "9007199254740993", "0.000000000000001", "4.35", "1e-7", "2.2250738585072014e-308"}) {
        const xls::Workbook book = read(field);
        EXPECT_EQ(book.sheets.at(0).find(0, 0)->number, std::strtod(field, nullptr)) << field;
    }
}

TEST(CsvReaderTest, ReadsDecimalCommaAndRegionalDates) {
    CsvOptions options;
    // Dates are day-first with dots, so 01.05.2021 reads as 1 May 2021 (serial 44317), and 1,0234
    // reads as 1.0234 under the semicolon dialect's decimal comma.
    options.regional.shortDate = "dd.MM.yyyy";
    const xls::Workbook book = read("Datum;Zeit;Gain\n01.05.2021;12:00:00;1,0234\n", options);
    const xls::Sheet& sheet = book.sheets.at(0);
    EXPECT_TRUE(book.isDateCell(*sheet.find(1, 0)));
    EXPECT_DOUBLE_EQ(sheet.find(1, 0)->number, 44317);
    EXPECT_DOUBLE_EQ(sheet.find(1, 1)->number, 0.5);
    EXPECT_DOUBLE_EQ(sheet.find(1, 2)->number, 1.0234);
    // A point number is text where the decimal separator is the comma.
    EXPECT_EQ(read("a;b\n1,5;2.5\n3,5;4\n").sheets[0].find(1, 1)->kind, xls::CellKind::Text);
}

TEST(CsvReaderTest, KeepsQuotesLinesAndEmptyFieldsAsSpreadsheetsDo) {
    // Row 0 is a, then an empty field, then a quoted field holding doubled quotes and a newline.
    // The \r\n\r\n leaves row 1 blank. A quote inside an unquoted field is kept, text after a
    // closing quote is appended, and a lone \r ends a line. So last, which has no line end, makes
    // the fourth row.
    const xls::Workbook book = read("a,,\"b \"\"c\"\"\nd\"\r\n\r\nx\"y,\"q\"r\rlast");
    const xls::Sheet& sheet = book.sheets.at(0);
    EXPECT_EQ(sheet.rowCount(), 4u);
    // An empty field makes no cell.
    EXPECT_EQ(sheet.find(0, 1), nullptr);
    EXPECT_EQ(book.text(sheet.find(0, 2)->text), "b \"c\"\nd");
    EXPECT_EQ(sheet.rowBegin(1), sheet.rowEnd(1));  // the blank line stays an empty row
    EXPECT_EQ(book.text(sheet.find(2, 0)->text), "x\"y");
    EXPECT_EQ(book.text(sheet.find(2, 1)->text), "qr");
    EXPECT_EQ(book.text(sheet.find(3, 0)->text), "last");
}

TEST(CsvReaderTest, DecodesEncodings) {
    // The lengths are given because the literals hold NUL bytes that would otherwise end them
    // early.
    const std::string utf16le(
        "\xFF\xFE"
        "A\0\t\0\xE9\0\n\0",
        10);
    const std::string utf16be(
        "\xFE\xFF"
        "\0A\0\t\xD8\x3D\xDE\x00",
        10);
    EXPECT_EQ(decodeCsvText(bytesOf(utf16le)), "A\t\xC3\xA9\n");
    EXPECT_EQ(decodeCsvText(bytesOf(utf16be)), "A\t\xF0\x9F\x98\x80");
    // The UTF-8 byte order mark is dropped.
    EXPECT_EQ(decodeCsvText(bytesOf("\xEF\xBB\xBF"
                                    "a\xC3\xA9")),
              "a\xC3\xA9");
    // Not UTF-8: Windows-1252.
    EXPECT_EQ(decodeCsvText(bytesOf("M\xFCnze \x80")), "M\xC3\xBCnze \xE2\x82\xAC");
    // These three bytes are rejected as UTF-8, so each one is read as its own Windows-1252
    // character.
    EXPECT_EQ(decodeCsvText(bytesOf("\xED\xA0\x80")), "\xC3\xAD\xC2\xA0\xE2\x82\xAC");
}

TEST(CsvReaderTest, RefusesWhatIsNoTextOrExceedsAWorksheet) {
    struct Case {
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {std::string("\x89PNG\r\n\x1A\n\0\0", 10), "it is not a workbook or text file"},
        {std::string("\xFF\xFE"
                     "a\0b",
                     5),
         "the UTF-16 text ends in half a character"},
        {std::string("\xFF\xFE\x00\xDC", 4), "the UTF-16 text holds a broken character"},
        {"a,b\n1,\"open\n2,3\n", "the quoted field that starts on line 2 is not closed"},
        {std::string(16'384, ',') + "x",
         "line 1 has more than 16,384 fields, more than a worksheet holds"},
        {"a\n" + std::string(32'768, 'x'),
         "a field on line 2 has more than 32,767 characters, more than a cell holds"},
        {std::string(1'048'577, '\n') + "x",
         "the text has more than 1,048,576 rows, more than a worksheet holds"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readError(c.text), c.reason);
    }
    // At the limits themselves all is read.
    EXPECT_EQ(read(std::string(16'383, ',') + "x").sheets[0].colCount(), 16'384u);
    // The lone 0xC3 bytes are not UTF-8, so each one decodes to a two-byte character. The field
    // still reads as one cell although it takes 65,534 bytes once decoded.
    EXPECT_EQ(read(std::string(32'767, '\xC3')).sheets[0].cells().size(), 1u);
    EXPECT_EQ(read(std::string(1'048'575, '\n') + "x").sheets[0].rowCount(), 1'048'576u);
}

TEST(CsvReaderTest, ReadsFilesAndNamesTheSheetAfterThem) {
    const testing_support::ScratchFolder folder("varnello-csv");
    std::ofstream(folder / "gains.2021.csv") << "a,b\n1,2\n";
    const xls::Workbook book = readCsvFile(folder / "gains.2021.csv");
    // The sheet is named after the file without its last extension, so gains.2021.csv gives
    // gains.2021.
    EXPECT_EQ(book.sheets.at(0).name, "gains.2021");
    EXPECT_EQ(book.sheets[0].cells().size(), 4u);
    const auto failure = [](const std::filesystem::path& path) {
        try {
            readCsvFile(path);
        } catch (const Error& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    // A folder cannot be opened as a file. Errors from readCsvFile start with Cannot read workbook
    // and the path.
    EXPECT_EQ(failure(folder.path()),
              "Cannot read workbook " + folder.path().string() + ": the file cannot be opened");
    std::ofstream(folder / "open.csv") << "\"a";
    EXPECT_EQ(failure(folder / "open.csv"),
              "Cannot read workbook " + (folder / "open.csv").string() +
                  ": the quoted field that starts on line 1 is not closed");
}

}  // namespace
}  // namespace varnello::csv
