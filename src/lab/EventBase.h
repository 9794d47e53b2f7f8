#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnello {
class Table;
}

namespace varnello::lab {

// The base of a service log: the events it last agreed on with a lab, kept in a text file
// beside the log's file. Its lines, each ended by a line feed:
//     varnello lab service log base 1
//     lab <lab identity> <mark of the log's records, or "any">
//     event <amplifier> <YYYY-MM-DDTHH:MM:SS.mmm> =<instrument> =<kind> =<note>, or - for none
// Event lines follow their lab line in rising key order. Texts are table bytes after "=", those
// outside '!' to '~' and '%' itself written as %XX.

// The most bytes of the service log's String fields: MachineID, Kind and Note.
constexpr size_t kEventIdBytes = 20;
constexpr size_t kEventKindBytes = 20;
constexpr size_t kEventNoteBytes = 255;

// The key of a service event: instrument, date-time to the millisecond, amplifier (0: every
// amplifier of the instrument) and kind. Texts are table bytes.
struct EventKey {
    std::string machineId;
    int64_t time = 0;  // DateTime field milliseconds
    int32_t amplifier = 0;
    std::string kind;
    friend auto operator<=>(const EventKey&, const EventKey&) = default;
};

// An event's note (table bytes); none when the event has no note.
using EventNote = std::optional<std::string>;
// A set of service events: the note of each key.
using ServiceEvents = std::map<EventKey, EventNote>;

// The events a service log and a lab last agreed on, with the lab's identity.
struct EventBase {
    std::string labId;
    // Set while the log's file that goes with this base is being written: the base then holds
    // only for a log whose records have this mark (eventLogMark). An unmarked base holds for
    // the log whatever was changed in it since.
    std::optional<uint64_t> logMark;
    ServiceEvents events;
    friend bool operator==(const EventBase&, const EventBase&) = default;
};

// A mark of a service log's records (every current record, all five fields, in any order).
uint64_t eventLogMark(const Table& log);

// The file beside a service log file that keeps its bases: its name with ".lab" added.
std::filesystem::path eventBasePath(const std::filesystem::path& logFile);
// The bases the file beside `logFile` holds, the one to use first; none when it is absent. A
// damaged file fails, naming it.
std::vector<EventBase> readEventBases(const std::filesystem::path& logFile);
// The bases a base file's text holds; nullopt when it is damaged.
std::optional<std::vector<EventBase>> parseEventBases(std::string_view text);
// The text of a base file.
std::string eventBasesText(const std::vector<EventBase>& bases);
// Writes the bases atomically.
void writeEventBases(const std::filesystem::path& logFile, const std::vector<EventBase>& bases);

// The base of the service log `log` loaded from `logFile`: the first kept beside the file that
// holds for its records. One marked for exactly these records (a stop came after the file was
// written, before its base was settled) is settled now. None without a base.
std::optional<EventBase> loadEventBase(const std::filesystem::path& logFile, const Table& log);

// Saves a service log that a synchronisation (or a pull) changed and settles its new base, in
// the order that survives a stop anywhere: first `next`, marked for the log's records as they
// are now, is written before the base the file had so far (`earlier`); then `save` writes the
// log's file; then `next` alone, unmarked, is written. A stop before the file is written
// leaves the old file with its old base (the new one does not hold for it); a stop after
// leaves the new file with the new base. The log's changes that came from the lab are never
// taken for changes made here.
void saveWithEventBase(const Table& log, const std::filesystem::path& logFile,
                       const EventBase& next, const std::optional<EventBase>& earlier,
                       const std::function<void()>& save);

}  // namespace varnello::lab
