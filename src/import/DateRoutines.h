#pragma once

#include <cstdint>

#include "common/DateTimeValue.h"

namespace varnello {

// The date of a spreadsheet serial day number of the 1900 date system, as a whole-day
// DateTimeValue. Serial 1 is 1 January 1900; serial 60, the 29 February 1900 that the
// spreadsheet counts but the calendar lacks, gives 28 February 1900 like serial 59.
// Fails with "Invalid argument to date encode" when the year falls outside 1 to 9999.
DateTimeValue serialDayToDate(int32_t serial);

}  // namespace varnello
