/*
 * Holds the value checks shared by field writes and by code that fills a RecordStore directly, so
 * both refuse the same values with the same text. Dates must fall in years 1 to 9999, and floats
 * must be finite.
 */
#include "datastore/FieldValues.h"

#include <cmath>

#include "common/Error.h"
#include "common/TableBytes.h"

namespace varnello {

int64_t calendarMilliseconds(DateTimeValue value) {
    static const int64_t kFirstDay = daysFromCivil(1, 1, 1);
    static const int64_t kLastDay = daysFromCivil(9999, 12, 31);
    // Written as a negated comparison so that NaN, for which every comparison is false, fails here
    // too.
    constexpr double kBeyondTheCalendar = 1e7;  // days; keeps the conversion in range
    if (!(std::fabs(value) < kBeyondTheCalendar)) throw Error("Invalid argument to date encode");
    const int64_t ms = toMilliseconds(value);
    const int64_t day = ms / kMillisecondsPerDay;  // toward zero, as the value convention has it
    // This catches values that passed the coarse 1e7-day bound but still lie before year 1 or
    // after year 9999.
    if (day < kFirstDay || day > kLastDay) throw Error("Invalid argument to date encode");
    return ms;
}

double finiteFloat(std::string_view field, double value) {
    if (std::isfinite(value)) return value;
    // Negative infinity in a field named GainValue gives "Field 'GainValue' cannot hold -inf".
    throw Error(formatMessage("Field '%s' cannot hold %s",
                              {tableBytesToUtf8(field), std::isnan(value) ? "nan"
                                                        : value > 0       ? "inf"
                                                                          : "-inf"}));
}

}  // namespace varnello
