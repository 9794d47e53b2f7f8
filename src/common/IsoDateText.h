#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace varnello {

// A date-time typed as ISO 8601: "YYYY-MM-DD", optionally followed by "T" and "HH:MM",
// "HH:MM:SS" or "HH:MM:SS.mmm" (one to three fraction digits).
struct IsoDateTimeText {
    int64_t milliseconds = 0;  // since 30 December 1899 00:00
    bool hasTime = false;
};

// Absent when the text is not such a date-time of years 1 to 9999 (month days, hours below
// 24, minutes and seconds below 60).
std::optional<IsoDateTimeText> parseIsoDateTime(std::string_view text);

// The first or last millisecond a typed date-time stands for: a date without a time covers
// its whole day (00:00:00.000 to 23:59:59.999).
int64_t rangeStart(const IsoDateTimeText& value);
int64_t rangeEnd(const IsoDateTimeText& value);

}  // namespace varnello
