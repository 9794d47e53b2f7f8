#pragma once

#include <cstdint>
#include <string_view>

#include "common/DateTimeValue.h"

namespace varnello {

// The checks the tables make on values they store, for code that fills a RecordStore itself
// and must refuse what a field write would refuse, with the same message.

// A date-time as a DateTime field keeps it: whole milliseconds (halves to even). Fails with
// "Invalid argument to date encode" unless its day lies in the years 1 to 9999, the dates
// the table files can write as calendar text.
int64_t calendarMilliseconds(DateTimeValue value);

// A value a Float field can hold: NaN and the infinities would read back from the table
// files as null, so they fail with "Field '<field>' cannot hold nan" (inf, -inf). `field` is
// the field's name in table bytes.
double finiteFloat(std::string_view field, double value);

}  // namespace varnello
