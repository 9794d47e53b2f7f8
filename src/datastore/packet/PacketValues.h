#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace varnello {

// The text of field values in XML data packets, both ways. Reading is lenient, as hand-edited
// and foreign files need; an empty optional means the value reads as null.

// Integer: null when a letter comes before any digit or when the text holds no digit;
// otherwise the decimal number at the start (after blanks and one sign), 0 when there is
// none. A number beyond the 32-bit range is null rather than a wrapped value.
std::optional<int32_t> parseIntegerText(std::string_view text);

// Float: the null rule of parseIntegerText, then the number at the start. Both "." and ","
// are read as the decimal separator, so a file written under either locale reads back.
// A number beyond the range of a double is null.
std::optional<double> parseFloatText(std::string_view text);

// DateTime, as milliseconds in the table's value convention. The first eight digits are
// YYYYMMDD (other characters among them are skipped, so "2002-02-20" reads too); a "T" right
// after them brings HH at its 2nd and MM at its 5th character and, from its 8th character,
// up to five digits of seconds times 1000 plus milliseconds, right-padded with zeros.
// Null when fewer than eight digits are found, the year is 0 or the month or day is 0 or
// above 12 or 31;
// a time out of range (hour above 23, minute above 59, seconds above 59.999) gives midnight.
std::optional<int64_t> parseDateTimeText(std::string_view text);

// Room enough for any text the two formatters below write.
inline constexpr size_t kMaxValueText = 48;

// Rounds to 16 significant digits and drops trailing zeros: plain decimal for decimal
// exponents -4 to 15, otherwise "1e-05" / "1e+16" form. Returns the end of the text.
char* formatFloatText(char* out, double value, char decimalSeparator);

// YYYYMMDD when the time of day is 00:00:00.000, otherwise YYYYMMDDTHH:MM:SSmmm where the
// last five digits are seconds times 1000 plus milliseconds. Returns the end of the text.
char* formatDateTimeText(char* out, int64_t milliseconds);

}  // namespace varnello
