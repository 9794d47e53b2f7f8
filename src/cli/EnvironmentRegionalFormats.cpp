#include "cli/CsvReading.h"
#include "platform/RegionalSettings.h"

namespace varnello::cli {

// The window's own function: both programs read the locale environment through Qt.
RegionalFormats environmentRegionalFormats() {
    return systemRegionalFormats();
}

}  // namespace varnello::cli
