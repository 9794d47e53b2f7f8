#include "cli/CsvReading.h"

namespace varnello::cli {

// Built without Qt (VARNELLO_GUI off), and so without the window: the locale environment is
// not read, and CSV dates read as dd/MM/yyyy unless --date-order says otherwise.
RegionalFormats environmentRegionalFormats() {
    return RegionalFormats{};
}

}  // namespace varnello::cli
