#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "common/RegionalFormats.h"
#include "import/xls/Workbook.h"

namespace varnello::csv {

struct CsvOptions {
    // The short date pattern of these settings is read as a date besides ISO 8601 dates.
    RegionalFormats regional;
    // The characters that may part the day, month and year of such a date; empty for the
    // short date pattern's own.
    std::string dateSeparators{};
};

// How the fields of a CSV text are parted and how its numbers are written.
struct CsvDialect {
    char delimiter = ',';         // ',', ';' or '\t'
    char decimalSeparator = '.';  // '.' or ','
    friend bool operator==(const CsvDialect&, const CsvDialect&) = default;
};

// The dialect of a UTF-8 CSV text, judged from its first lines (see CsvDialect.cpp).
CsvDialect detectDialect(std::string_view utf8);

// The text of CSV bytes as UTF-8: UTF-8 with or without its byte order mark, UTF-16 with its
// byte order mark, otherwise Windows-1252. Fails when the bytes are no text (NUL bytes without
// a UTF-16 byte order mark, broken UTF-16).
std::string decodeCsvText(std::span<const uint8_t> bytes);

// Reads CSV bytes into a workbook of one sheet. Numbers (with the detected decimal separator,
// no thousands separators) become numbers; ISO 8601 dates and date-times and the regional
// short date become date serials of the 1900 system with the short date (with time) format;
// times of day such as "12:34:56" become the fraction of a day with a time format; anything
// else, TRUE and FALSE included, stays text; empty fields are empty cells. Fails with the
// reason alone when the bytes are no text, a quoted field is not closed, or the text exceeds
// a worksheet (1,048,576 rows, 16,384 columns, 32,767 characters in a cell).
xls::Workbook readCsvBytes(std::span<const uint8_t> bytes, const CsvOptions& options = {},
                           std::string sheetName = "Sheet1");

// As readCsvBytes, from a file; the sheet is named after the file without its extension.
// Fails with "Cannot read workbook <file>: <reason>".
xls::Workbook readCsvFile(const std::filesystem::path& file, const CsvOptions& options = {});

}  // namespace varnello::csv
