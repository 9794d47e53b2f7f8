/*
 * Parses ISO 8601 date or date-time text into milliseconds from 30 December 1899 and gives the
 * range of milliseconds the text covers. Fixed-width fields are read left to right, and the whole
 * text must be used up. The helpers digits and expect advance the shared position only when they
 * succeed. The time is added with joinDayAndTime, the convention that civilFromMilliseconds
 * undoes.
 */
#include "common/IsoDateText.h"

#include "common/DateTimeValue.h"

namespace varnello {
namespace {

// Reads exactly `count` decimal digits at `pos`, advancing it.
std::optional<int> digits(std::string_view text, size_t& pos, size_t count) {
    // Checks the length before reading, so no read goes past the text. At most four digits are
    // read, so int cannot overflow.
    if (pos + count > text.size()) return std::nullopt;
    int value = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return value;
}

bool expect(std::string_view text, size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

std::optional<IsoDateTimeText> parseIsoDateTime(std::string_view text) {
    size_t pos = 0;
    const auto year = digits(text, pos, 4);
    if (!year || !expect(text, pos, '-')) return std::nullopt;
    const auto month = digits(text, pos, 2);
    if (!month || !expect(text, pos, '-')) return std::nullopt;
    const auto day = digits(text, pos, 2);
    // Rejects year 0000 and impossible days such as 2023-02-29.
    if (!day || *year < 1 || !isValidDate(*year, *month, *day)) return std::nullopt;
    int64_t ms = daysFromCivil(*year, *month, *day) * kMillisecondsPerDay;
    // A date alone ends here with hasTime false, and rangeEnd widens it to the whole day.
    if (pos == text.size()) return IsoDateTimeText{ms, false};

    if (!expect(text, pos, 'T')) return std::nullopt;
    const auto hour = digits(text, pos, 2);
    if (!hour || *hour > 23 || !expect(text, pos, ':')) return std::nullopt;
    const auto minute = digits(text, pos, 2);
    if (!minute || *minute > 59) return std::nullopt;
    int second = 0;
    int millisecond = 0;
    if (pos < text.size()) {
        if (!expect(text, pos, ':')) return std::nullopt;
        const auto s = digits(text, pos, 2);
        if (!s || *s > 59) return std::nullopt;
        second = *s;
        if (pos < text.size()) {
            // The fraction needs one to three digits running to the end: both "." and ".1234"
            // fail.
            if (!expect(text, pos, '.') || pos == text.size() || text.size() - pos > 3)
                return std::nullopt;
            const size_t count = text.size() - pos;
            const auto fraction = digits(text, pos, count);
            if (!fraction) return std::nullopt;
            // Scales by the number of digits: ".5" is 500 ms, ".05" is 50 ms, and ".005" is 5 ms.
            millisecond = *fraction * (count == 1 ? 100 : count == 2 ? 10 : 1);
        }
    }
    const int64_t timeOfDay = ((int64_t{*hour} * 60 + *minute) * 60 + second) * 1000 + millisecond;
    // Before the origin the time of day counts in absolute value, as date-time values do.
    ms = joinDayAndTime(ms / kMillisecondsPerDay, timeOfDay);
    return IsoDateTimeText{ms, true};
}

int64_t rangeStart(const IsoDateTimeText& value) {
    return value.milliseconds;
}

int64_t rangeEnd(const IsoDateTimeText& value) {
    if (value.hasTime) return value.milliseconds;
    // Day 1 (31 December 1899) ends at 86,400,000 + 86,399,999 = 172,799,999.
    return joinDayAndTime(value.milliseconds / kMillisecondsPerDay, kMillisecondsPerDay - 1);
}

}  // namespace varnello
