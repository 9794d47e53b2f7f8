/*
 * Implements serial-to-date: one whole number is converted through serialDayToDate and printed as
 * the first ten characters of its ISO text, YYYY-MM-DD.
 */
#include <charconv>
#include <cstdint>
#include <limits>
#include <ostream>

#include "cli/Command.h"
#include "common/DateTimeValue.h"
#include "common/Error.h"
#include "import/DateRoutines.h"

namespace varnello::cli {

namespace {

int runSerialToDate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: varnello-cli serial-to-date N\n";
        return 2;
    }
    const std::string& text = args[0];
    int64_t serial = 0;
    // Parsed as 64-bit first, so a value outside the 32-bit range and one too large even for 64
    // bits both report the date-encode error. "-5" is accepted, while "+5" and "5.0" are refused
    // as not whole.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), serial);
    if (ec == std::errc::result_out_of_range) throw Error("Invalid argument to date encode");
    if (ec != std::errc() || end != text.data() + text.size()) {
        throw Error(formatMessage("Not a whole serial day number: '%s'", {text}));
    }
    if (serial < std::numeric_limits<int32_t>::min() ||
        serial > std::numeric_limits<int32_t>::max()) {
        throw Error("Invalid argument to date encode");
    }
    const DateTimeValue date = serialDayToDate(static_cast<int32_t>(serial));
    const std::string iso = formatIsoMilliseconds(toMilliseconds(date));
    out << iso.substr(0, 10) << '\n';
    return 0;
}

const CommandRegistration kRegistration{
    {"serial-to-date", "N", "print the date of a spreadsheet serial day number (YYYY-MM-DD)",
     runSerialToDate}};

}  // namespace

}  // namespace varnello::cli
