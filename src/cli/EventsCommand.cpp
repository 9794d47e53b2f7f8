/*
 * The events command lists a service log file as CSV or appends one event to it. checkedArguments
 * parses the command line and validates every value an added event needs before any file is
 * touched. runEvents then loads the log, or starts an empty one when the file is absent, appends
 * and posts a record, and writes the whole table back to the same path. Values are converted a
 * second time when stored, from the same checked text.
 */
#include <filesystem>
#include <optional>
#include <ostream>

#include "cli/Command.h"
#include "cli/CommandFiles.h"
#include "cli/GainArguments.h"
#include "cli/InstrumentArgument.h"
#include "cli/TableCsv.h"
#include "common/DateTimeValue.h"
#include "common/Error.h"
#include "common/TableBytes.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/packet/TableFiles.h"
#include "profile/IntegerText.h"

namespace varnello::cli {

namespace {

namespace fs = std::filesystem;

const char* const kUsage =
    "usage: varnello-cli events FILE\n"
    "       varnello-cli events FILE --add --instrument ID --amplifier N --at DATE --kind TEXT "
    "[--note TEXT]\n";

// Each option stays unset until given; add selects adding over listing.
struct EventArguments {
    std::string file;
    bool add = false;
    std::optional<std::string> instrument, amplifier, at, kind, note;
};

// Each option may appear once and --add once. The result is none for a repeated option, an option
// lacking its value, an unknown option, a second file or no file. Adding needs --instrument,
// --amplifier, --at and --kind; listing takes none of the options.
std::optional<EventArguments> parseArguments(const std::vector<std::string>& args) {
    EventArguments parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        std::optional<std::string>* option = arg == "--instrument"  ? &parsed.instrument
                                             : arg == "--amplifier" ? &parsed.amplifier
                                             : arg == "--at"        ? &parsed.at
                                             : arg == "--kind"      ? &parsed.kind
                                             : arg == "--note"      ? &parsed.note
                                                                    : nullptr;
        // A repeated option skips this branch because its value is already set, and it ends in the
        // final else.
        if (option != nullptr && hasValue && !*option) {
            *option = args[++i];
        } else if (arg == "--add" && !parsed.add) {
            parsed.add = true;
        } else if (option == nullptr && parsed.file.empty() && !arg.starts_with("--")) {
            parsed.file = arg;
        } else {
            return std::nullopt;
        }
    }
    const bool anyOption =
        parsed.instrument || parsed.amplifier || parsed.at || parsed.kind || parsed.note;
    if (parsed.file.empty() ||
        (parsed.add && !(parsed.instrument && parsed.amplifier && parsed.at && parsed.kind)) ||
        (!parsed.add && anyOption))
        return std::nullopt;
    return parsed;
}

// The table bytes of a text option that a String field of `size` holds whole.
std::string fieldText(const char* option, const std::string& text, size_t size) {
    // heldTableBytes gives none for text longer than size or holding a character the table
    // encoding lacks. The callers pass 20 for --kind and 255 for --note.
    const std::optional<std::string> bytes = heldTableBytes(text, size);
    if (!bytes) {
        throw Error(formatMessage(
            "%s '%s' is longer than %s characters or holds a character the tables cannot hold",
            {option, text, std::to_string(size)}));
    }
    return *bytes;
}

// The service log of a file; an absent file is an empty log.
void loadServiceLog(const fs::path& file, Table& log) {
    std::error_code error;
    // An error while testing existence counts as absence and gives an empty log.
    if (fs::exists(file, error)) {
        requireReadableFile(file);
        loadTableFile(file.string(), log, "service log");
    } else {
        log.assign(RecordStore(serviceLogFields()));
    }
}

// The arguments, with an added event's values checked before the file is read.
std::optional<EventArguments> checkedArguments(const std::vector<std::string>& args) {
    std::optional<EventArguments> a = parseArguments(args);
    // Listing needs no checks, and a failed parse returns none so that requestOf prints the usage
    // message.
    if (!a || !a->add) return a;
    // The results of these calls are dropped. They run only to throw Error, which requestOf prints
    // before the command exits with 2.
    gainInstrumentKey(*a->instrument);
    const std::optional<int32_t> amplifier = parseRowInteger(*a->amplifier);
    // Zero is accepted and stands for every amplifier of the instrument; negative numbers and text
    // that is not an integer are refused.
    if (!amplifier || *amplifier < 0) {
        throw Error(formatMessage(
            "--amplifier '%s' is not an amplifier number (0: every amplifier)", {*a->amplifier}));
    }
    parseIsoArgument("--at", *a->at);
    if (a->kind->empty()) throw Error("--kind is empty");
    fieldText("--kind", *a->kind, 20);
    if (a->note) fieldText("--note", *a->note, 255);
    return a;
}

int runEvents(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Errors found while checking give exit 2 through requestOf. Later errors, in reading or
    // writing the file, escape to runCli and give exit 1.
    const std::optional<EventArguments> a = requestOf(checkedArguments, args, kUsage, err);
    if (!a) return 2;
    Table log("ServiceLog", serviceLogFields());
    loadServiceLog(a->file, log);
    if (!a->add) {
        printTableCsv(log, out);
        return 0;
    }
    // The fields are set by positions 0 to 4: the instrument key, the amplifier, the date-time,
    // the kind and the optional note.
    log.append();
    log.setString(0, gainInstrumentKey(*a->instrument));
    log.setInteger(1, *parseRowInteger(*a->amplifier));
    // The event time is the start of the --at range, so a bare date records the start of that day.
    log.setDateTime(2, fromMilliseconds(rangeStart(parseIsoArgument("--at", *a->at))));
    log.setString(3, fieldText("--kind", *a->kind, 20));
    if (a->note) log.setString(4, fieldText("--note", *a->note, 255));
    // The record is posted before writing, and the whole log, old events included, is written
    // back.
    log.post();
    TableFiles().write(log, a->file);
    // The date-time is read back from the stored field, so the message shows the value as the
    // table holds it.
    out << "Event added: " << *a->instrument << " amplifier " << *a->amplifier << ' '
        << formatIsoMilliseconds(log.asMilliseconds(2)) << ' ' << *a->kind << ".\n";
    return 0;
}

const CommandRegistration kRegistration{
    {"events",
     "FILE | FILE --add --instrument ID --amplifier N --at DATE --kind TEXT [--note TEXT]",
     "print the service log FILE (ServiceLog.xml: board changes, resistor swaps, bake-outs, "
     "notes) as CSV, or add an event to it (amplifier 0: every amplifier of the instrument), "
     "writing it atomically; an absent file is an empty log",
     runEvents}};

}  // namespace

}  // namespace varnello::cli
