#pragma once

#include <optional>
#include <string>

#include "common/RegionalFormats.h"
#include "import/csv/CsvReader.h"

namespace varnello::cli {

// How the command line reads CSV text: with the regional settings of the locale environment,
// as the window reads it; with --date-order (dmy, mdy or ymd), dates whose day, month and year
// stand in that order, parted by '/', '.' or '-'. Fails with "--date-order 'x' is unknown; use
// dmy, mdy or ymd".
csv::CsvOptions csvReading(const std::optional<std::string>& dateOrder);

// The regional settings of the locale environment, from the function the window takes them
// from (see EnvironmentRegionalFormats*.cpp).
RegionalFormats environmentRegionalFormats();

}  // namespace varnello::cli
