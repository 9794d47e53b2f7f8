#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/DateTimeValue.h"
#include "common/RegionalFormats.h"

namespace varnello {

// A date in a date pattern of RegionalFormats (d, dd, M, MM, yy, yyyy; other characters and
// quoted text as they stand).
std::string dateText(const CivilDate& date, std::string_view pattern);
// A time of day in a time pattern (h, hh, H, HH, m, mm, s, ss, AP, ap); "h" counts 1 to 12
// when the pattern shows AM/PM.
std::string timeText(int hour, int minute, int second, std::string_view pattern);

// A millisecond value as the regional short date, a blank and the regional long time; the
// time is left out when the value is exactly midnight.
std::string dateTimeText(int64_t ms, const RegionalFormats& formats);

// Text as a millisecond value: blanks around it; a date with its day, month and year in the
// order of the regional short date, parted by any characters other than digits and ':'
// (years of one or two digits in 1950 to 2049); then, after blanks, or alone, a time: hours,
// minutes and optional seconds parted by ':' or the regional time separator, optional ".mmm"
// milliseconds and an optional AM or PM in any letter case. A time alone lies on 30 December
// 1899. A text that does not read so is read by the patterns themselves, as dateTimeText
// shows a value (their literal words and marks, AM or PM): the short date, then the long or
// short time; the date alone; the time alone. Digits of the Arabic, Persian and full-width
// scripts count as ASCII digits. Empty when the text is no valid date and time.
std::optional<int64_t> parseDateTime(std::string_view text, const RegionalFormats& formats);

}  // namespace varnello
