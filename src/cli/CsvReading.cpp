#include "cli/CsvReading.h"

#include "common/Error.h"

namespace varnello::cli {

csv::CsvOptions csvReading(const std::optional<std::string>& dateOrder) {
    csv::CsvOptions options;
    options.regional = environmentRegionalFormats();
    if (!dateOrder) return options;
    // The short date only gives the order: the regional reader takes day, month and year in
    // the pattern's order, with one to four digits each.
    if (*dateOrder == "dmy") {
        options.regional.shortDate = "dd/MM/yyyy";
    } else if (*dateOrder == "mdy") {
        options.regional.shortDate = "MM/dd/yyyy";
    } else if (*dateOrder == "ymd") {
        options.regional.shortDate = "yyyy/MM/dd";
    } else {
        throw Error(
            formatMessage("--date-order '%s' is unknown; use dmy, mdy or ymd", {*dateOrder}));
    }
    options.dateSeparators = "/.-";
    return options;
}

}  // namespace varnello::cli
