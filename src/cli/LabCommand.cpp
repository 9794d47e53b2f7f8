/*
 * Implements the lab command and its subcommands init, pull, sync and history. runLab parses all
 * arguments once, then accepts a subcommand only with the options that subcommand allows. pull and
 * sync load FILE into either a gain table or a service log, chosen by the file's fields or, when
 * FILE is absent, by its name, and then take the matching path. Lab reads for pull happen in one
 * read-only repeatable-read transaction, and sync stand records are written around the gain table
 * file write. Usage errors exit with 2, and sync exits with 1 when there are conflicts.
 */
#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string_view>

#include "cli/Command.h"
#include "cli/CommandFiles.h"
#include "cli/InstrumentArgument.h"
#include "cli/LabAccess.h"
#include "common/AsciiText.h"
#include "common/Error.h"
#include "common/IsoDateText.h"
#include "common/TableBytes.h"
#include "datastore/DataModule.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/packet/PacketValues.h"
#include "datastore/packet/TableFiles.h"
#include "import/GainMerge.h"
#include "lab/LabGain.h"
#include "lab/LabSchema.h"
#include "lab/LabServiceLog.h"
#include "lab/LabSync.h"
#include "profile/IntegerText.h"

namespace varnello::cli {

namespace {

namespace fs = std::filesystem;

const char* const kUsage =
    "usage: varnello-cli lab init [--lab CONNINFO]\n"
    "       varnello-cli lab pull FILE [--instrument ID] [--lab CONNINFO]\n"
    "       varnello-cli lab sync FILE [--lab CONNINFO]\n"
    "       varnello-cli lab history --instrument ID --amplifier N [--from DATE] [--to DATE] "
    "[--lab CONNINFO]\n"
    "FILE of pull and sync: a gain table file, or a service log file such as ServiceLog.xml\n";

// valid turns false on an unknown option, a repeated option, or an option that has no value.
struct LabArguments {
    std::vector<std::string> positional;
    std::optional<std::string> lab, instrument, amplifier, from, to;
    bool valid = true;
};

LabArguments parseArguments(const std::vector<std::string>& args) {
    LabArguments parsed;
    // Starts at 1 because args[0] is the subcommand.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        std::optional<std::string>* option = arg == "--lab"          ? &parsed.lab
                                             : arg == "--instrument" ? &parsed.instrument
                                             : arg == "--amplifier"  ? &parsed.amplifier
                                             : arg == "--from"       ? &parsed.from
                                             : arg == "--to"         ? &parsed.to
                                                                     : nullptr;
        // The next argument is taken as the value even when it starts with "--". A second "--lab"
        // fails the !*option test and marks the arguments invalid.
        if (option != nullptr && hasValue && !*option) {
            *option = args[++i];
        } else if (option == nullptr && !arg.starts_with("--")) {
            parsed.positional.push_back(arg);
        } else {
            parsed.valid = false;
        }
    }
    return parsed;
}

int runInit(const LabArguments& a, std::ostream& out) {
    // The schema is not checked because init is what creates or upgrades it.
    lab::LabConnection connection = openLab(a.lab, false);
    const lab::SchemaUpgrade upgrade = lab::initLabSchema(connection);
    if (upgrade.from == upgrade.to) {
        out << "The lab database " << connection.server() << " is at schema version " << upgrade.to
            << ": nothing to change.\n";
    } else {
        out << "The lab database " << connection.server() << " is now at schema version "
            << upgrade.to << " (it was at " << upgrade.from << ").\n";
    }
    return 0;
}

// A table file FILE of pull and sync holds the service log when its fields include the
// service log's EventDateTime and Kind; any other file is a gain table file, read as ever.
bool holdsServiceLog(const FieldList& fields) {
    const auto has = [&](std::string_view name) {
        return std::ranges::any_of(fields,
                                   [&](const FieldDef& f) { return sameFieldName(f.name, name); });
    };
    // A file with GainDateTime is treated as a gain table even if it also has EventDateTime and
    // Kind.
    return has("EventDateTime") && has("Kind") && !has("GainDateTime");
}

// Loads FILE into `gain` or `log`, whichever table it holds, and says which: true for the
// service log. A file that does not exist yet is an empty service log when it has the service
// log's file name, else an empty gain table.
bool loadGainOrServiceLog(Table& gain, Table& log, TableFiles& files, const fs::path& file) {
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as existing and fails in
    // requireReadableFile instead of being treated as absent.
    if (fs::symlink_status(file, error).type() == fs::file_type::not_found) {
        // The name is compared without ASCII case, in any folder: "servicelog.xml" also starts an
        // empty service log.
        if (equalsIgnoringAsciiCase(file.filename().string(), kServiceLogFile)) {
            log.assign(RecordStore(serviceLogFields()));
            return true;
        }
        gain.assign(RecordStore(gainDataFields()));
        return false;
    }
    requireReadableFile(file);
    // The file is read once with the gain fields to decide its kind, and read again with the log's
    // fields when it turns out to be a service log.
    RecordStore contents = files.read(file, gain.declaredFields());
    if (holdsServiceLog(contents.fields())) {
        log.assign(files.read(file, log.declaredFields()));
        return true;
    }
    gain.assign(std::move(contents));
    return false;
}

// lab pull of a service log: the lab's events merged into it, the lab's notes winning.
int runEventPull(const LabArguments& a, const std::optional<std::string>& instrument, Table& log,
                 TableFiles& files, std::ostream& out) {
    const fs::path file = a.positional[0];
    lab::LabConnection connection = openLab(a.lab);
    // The lab identity and events come from one snapshot, and the transaction is committed before
    // the log is touched.
    lab::LabTransaction transaction(connection, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    const std::string labId = lab::labIdentity(connection);
    const lab::ServiceEvents events = lab::labEvents(connection, instrument);
    transaction.commit();
    // Read before mergeEventsIntoLog changes log.
    const std::optional<lab::EventBase> earlier = lab::loadEventBase(file, log);
    const lab::EventCounts counts = lab::mergeEventsIntoLog(log, events);
    const auto save = [&] { files.write(log, file); };
    // A pull limited to one instrument is saved without an event base.
    if (instrument) {
        save();
    } else {
        // The log now agrees with the lab on every event the lab holds: its first
        // synchronisation sends only the events the lab lacked and what changes after.
        lab::saveWithEventBase(log, file, {labId, std::nullopt, events}, earlier, save);
    }
    out << lab::eventCountsSummary(counts) << "\n";
    return 0;
}

int runPull(const LabArguments& a, std::ostream& out) {
    const fs::path file = a.positional[0];
    // The key is checked before FILE is touched or the lab is opened.
    const std::optional<std::string> instrument =
        a.instrument ? std::optional(gainInstrumentKey(*a.instrument)) : std::nullopt;
    TableFiles files;
    Table gain("cdsGainData", gainDataFields());
    Table log("cdsServiceLog", serviceLogFields());
    if (loadGainOrServiceLog(gain, log, files, file))
        return runEventPull(a, instrument, log, files, out);
    lab::LabConnection connection = openLab(a.lab);
    // The records and the lab's latest change as of one moment.
    lab::LabTransaction transaction(connection, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    const std::string labId = lab::labIdentity(connection);
    const int64_t latest = lab::latestLabChange(connection);
    const RecordStore pulled = lab::pullLabGain(connection, instrument);
    transaction.commit();
    // The pulled records are merged into the loaded table, which is empty when FILE is absent.
    const GainMergeCounts counts = mergeGainRows(pulled, gain);
    std::vector<lab::SyncStand> stands = lab::readStands(file);
    // A table holding all of the lab stands at its latest change: its first synchronisation
    // sends only what changes here after the pull. The stand is offered before the file is
    // written, and kept after.
    std::optional<lab::SyncStand> stand;
    // A stand is recorded only when the whole lab was pulled; a one-instrument pull leaves the
    // stands as they were.
    if (!instrument) {
        stand.emplace();
        stand->labId = labId;
        stand->tableId = lab::newSyncIdentity();
        stand->received = latest;
        // The table's change-log length at this moment is used as both bounds passed to
        // addFromLab.
        stand->settled = static_cast<uint32_t>(gain.store().changeLog().size());
        stand->addFromLab(stand->settled, stand->settled, gain.store());
        lab::offerStand(stands, *stand);
        lab::writeStands(file, stands);
    }
    files.write(gain, file);
    if (stand) {
        lab::keepStand(stands, *stand);
        lab::writeStands(file, stands);
    }
    out << gainMergeSummary(counts) << "\n";
    return 0;
}

// Absent text gives no bound. For --to, end is true and rangeEnd is used; --from uses rangeStart.
std::optional<int64_t> dateBound(const std::optional<std::string>& text, const char* option,
                                 bool end) {
    if (!text) return std::nullopt;
    const std::optional<IsoDateTimeText> value = parseIsoDateTime(*text);
    if (!value) {
        throw Error(
            formatMessage("%s '%s' is not a date YYYY-MM-DD or a date-time "
                          "YYYY-MM-DDTHH:MM[:SS[.mmm]]",
                          {option, *text}));
    }
    return end ? rangeEnd(*value) : rangeStart(*value);
}

std::string valueText(const std::optional<double>& value) {
    // A missing value prints as an empty column.
    if (!value) return "";
    char text[kMaxValueText];
    // formatFloatText writes into the buffer, always with '.' as the decimal separator, and
    // returns the length the string takes.
    return std::string(text, formatFloatText(text, *value, '.'));
}

int runHistory(const LabArguments& a, std::ostream& out) {
    // runLab has already checked that --instrument and --amplifier are present.
    const std::string instrument = gainInstrumentKey(*a.instrument);
    const std::optional<int32_t> amplifier = parseRowInteger(*a.amplifier);
    if (!amplifier)
        throw Error(formatMessage("--amplifier '%s' is not a whole number", {*a.amplifier}));
    // The dates are parsed before connecting, so bad bounds fail without opening the lab.
    const auto from = dateBound(a.from, "--from", false);
    const auto to = dateBound(a.to, "--to", true);
    lab::LabConnection connection = openLab(a.lab);
    // Prints a tab-separated header line and then one line per history entry, in the order
    // labHistory returns them.
    out << "changed at\toperation\tgain date-time\told value\tnew value\tuser\tapplication\t"
           "host\n";
    for (const lab::HistoryEntry& e :
         lab::labHistory(connection, instrument, *amplifier, from, to)) {
        out << e.changedAt << '\t' << e.operation << '\t' << e.gainTime << '\t'
            << valueText(e.oldValue) << '\t' << valueText(e.newValue) << '\t' << e.user << '\t'
            << e.application << '\t' << e.host << '\n';
    }
    return 0;
}

// lab sync of a service log: exit status 1 when there were conflicts.
int runEventSync(const LabArguments& a, Table& log, TableFiles& files, std::ostream& out) {
    const fs::path file = a.positional[0];
    lab::LabConnection connection = openLab(a.lab);
    const lab::EventSyncReport report =
        lab::synchroniseEventFile(connection, log, file, [&] { files.write(log, file); });
    out << "Synchronised " << file.string() << " with the lab database " << connection.server()
        << (report.full ? " in full" : "") << ".\n"
        << lab::eventSyncSummary(report.sent, report.received) << "\n";
    for (const lab::EventConflict& conflict : report.sent.conflicts)
        out << "Conflict: " << lab::eventConflictText(conflict) << "\n";
    return report.sent.conflicts.empty() ? 0 : 1;
}

int runSync(const LabArguments& a, std::ostream& out) {
    const fs::path file = a.positional[0];
    TableFiles files;
    Table gain("cdsGainData", gainDataFields());
    Table log("cdsServiceLog", serviceLogFields());
    if (loadGainOrServiceLog(gain, log, files, file)) return runEventSync(a, log, files, out);
    lab::LabConnection connection = openLab(a.lab);
    // As with the service log, the write of the gain table file is passed in as a callback.
    const lab::SyncReport report =
        lab::synchroniseTableFile(connection, gain, file, [&] { files.write(gain, file); });
    out << "Synchronised " << file.string() << " with the lab database " << connection.server()
        << (report.full ? " in full" : "") << ".\n"
        << lab::syncSummary(report.sent, report.received) << "\n";
    for (const lab::SyncConflict& conflict : report.sent.conflicts)
        out << "Conflict: " << lab::conflictText(conflict) << "\n";
    return report.sent.conflicts.empty() ? 0 : 1;
}

int runLab(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const LabArguments a = parseArguments(args);
    const std::string sub = args.empty() ? "" : args[0];
    const size_t positionals = a.positional.size();
    // init accepts only --lab; for example, "lab init --instrument X" falls through to the usage
    // message.
    if (a.valid && sub == "init" && positionals == 0 && !a.instrument && !a.amplifier && !a.from &&
        !a.to)
        return runInit(a, out);
    // pull also allows --instrument; sync allows only --lab; history requires --instrument and
    // --amplifier and allows --from and --to.
    if (a.valid && sub == "pull" && positionals == 1 && !a.amplifier && !a.from && !a.to)
        return runPull(a, out);
    if (a.valid && sub == "sync" && positionals == 1 && !a.instrument && !a.amplifier && !a.from &&
        !a.to)
        return runSync(a, out);
    if (a.valid && sub == "history" && positionals == 0 && a.instrument && a.amplifier)
        return runHistory(a, out);
    err << kUsage;
    return 2;
}

// The synopsis and description shown for the lab command, with runLab as its handler.
const CommandRegistration kRegistration{
    {"lab",
     "init | pull FILE [--instrument ID] | sync FILE | history --instrument ID --amplifier N "
     "[--from DATE] [--to DATE]; each with [--lab CONNINFO]",
     "the lab database (--lab, else VARNELLO_LAB, else libpq's defaults): init creates or "
     "upgrades its schema; pull merges its gain records (all, or one instrument's) into the "
     "gain table file FILE (absent: empty), lab values winning, and prints the counts; sync sends "
     "FILE's changes since its last synchronisation and receives the lab's, listing conflicts "
     "(exit status 1); a FILE with the service log's fields (or an absent ServiceLog.xml) is "
     "pulled and synchronised as a service log, its events with the lab's; history "
     "prints the server's record of every change of one amplifier's gain records",
     runLab}};

}  // namespace

}  // namespace varnello::cli
