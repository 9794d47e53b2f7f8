/*
 * Parses the option values the gain commands share (amplifier choices, date ranges, report formats
 * and ISO date-times) and loads table files, refusing any file without the declared fields. Each
 * parser throws Error with a message that names the option and the bad text.
 */
#include "cli/GainArguments.h"

#include <cmath>
#include <string_view>

#include "cli/CommandFiles.h"
#include "common/DateTimeValue.h"
#include "common/Error.h"
#include "common/TableBytes.h"
#include "datastore/FieldDef.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/packet/TableFiles.h"
#include "graphs/AmplifierNumber.h"

namespace varnello::cli {

std::optional<std::vector<int32_t>> parseAmplifierChoice(const std::string& text) {
    if (text == "all") return std::nullopt;
    if (const std::optional<int32_t> amplifier = parseAmplifierNumber(text))
        return std::vector<int32_t>{*amplifier};
    throw Error(formatMessage("--amplifier '%s' is neither an amplifier number nor all", {text}));
}

std::optional<std::vector<int32_t>> parseAmplifierList(const std::string& text) {
    if (text == "all") return std::nullopt;
    std::vector<int32_t> amplifiers;
    std::string_view rest = text;
    // Splits the text at each comma, so "1,3" gives {1, 3}; the last piece is taken when no comma
    // is left. The first piece parseAmplifierNumber refuses fails the whole list, and the message
    // quotes the full text.
    while (true) {
        const size_t comma = rest.find(',');
        const std::optional<int32_t> number = parseAmplifierNumber(rest.substr(0, comma));
        if (!number) {
            throw Error(formatMessage(
                "Invalid --amplifier '%s'; expected all or amplifier numbers separated by "
                "commas",
                {text}));
        }
        amplifiers.push_back(*number);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return amplifiers;
}

std::optional<DateRange> parseDateRange(const std::string& fromText, const std::string& toText) {
    std::optional<IsoDateTimeText> from, to;
    if (!fromText.empty()) from = parseIsoArgument("--from", fromText);
    if (!toText.empty()) to = parseIsoArgument("--to", toText);
    // The start of --from is compared with the end of --to, so giving both the same date is a
    // valid one-day range.
    if (from && to && rangeStart(*from) > rangeEnd(*to))
        throw Error(formatMessage("--from %s lies after --to %s", {fromText, toText}));
    if (!from && !to) return std::nullopt;
    // A missing bound becomes an infinite one, so a range with only --from reaches past every
    // later time.
    return DateRange{from ? fromMilliseconds(rangeStart(*from)) : -HUGE_VAL,
                     to ? fromMilliseconds(rangeEnd(*to)) : HUGE_VAL};
}

StatsFormat parseReportFormat(const std::string& text) {
    if (text == "text") return StatsFormat::Text;
    if (text == "csv") return StatsFormat::Csv;
    if (text == "json") return StatsFormat::Json;
    throw Error(formatMessage("--format '%s' is unknown; use text, csv or json", {text}));
}

IsoDateTimeText parseIsoArgument(const char* option, const std::string& text) {
    if (const std::optional<IsoDateTimeText> value = parseIsoDateTime(text)) return *value;
    throw Error(
        formatMessage("%s '%s' is not an ISO 8601 date or date-time "
                      "(YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS[.mmm]])",
                      {option, text}));
}

void loadGainTableFile(const std::string& file, Table& gain) {
    loadTableFile(file, gain, "gain table");
}

// Reads the file with the table's declared fields, then requires each declared field in the store
// under sameFieldName. Extra fields are kept, and the first missing field is the one named. A
// table with no declared fields accepts any file.
void loadTableFile(const std::string& file, Table& table, const char* what) {
    TableFiles files;
    RecordStore store = files.read(file, table.declaredFields());
    for (const FieldDef& wanted : table.declaredFields()) {
        bool found = false;
        for (const FieldDef& field : store.fields())
            found = found || sameFieldName(field.name, wanted.name);
        if (!found) {
            throw Error(formatMessage("%s is not a %s: it has no field %s",
                                      {file, what, tableBytesToUtf8(wanted.name)}));
        }
    }
    // The table takes the store only when every field was found, so after an error it is left as
    // it was.
    table.assign(std::move(store));
}

std::vector<ServiceEvent> loadServiceEvents(const std::string& file) {
    // Unlike loadTableFile alone, this first requires a readable regular file.
    requireReadableFile(file);
    Table log("cdsServiceLog", serviceLogFields());
    loadTableFile(file, log, "service log");
    return readServiceEvents(log);
}

}  // namespace varnello::cli
