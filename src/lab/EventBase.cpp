/*
 * Keeps service event bases in a sync record next to a lab's log file and ties each base to the
 * state of the log it goes with. eventLogMark hashes the log's records regardless of their order.
 * eventBasesText and parseEventBases write and strictly read the text form: a header line, then a
 * lab line per base and an event line per event. saveWithEventBase writes the new base tagged with
 * the current log's mark and keeps the earlier base untagged, runs the save, then rewrites the
 * file with the new base alone. loadEventBase picks the base that matches the log it finds.
 */
#include "lab/EventBase.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

#include "common/AtomicFile.h"
#include "common/DateTimeValue.h"
#include "common/Error.h"
#include "common/Fnv1a.h"
#include "common/IsoDateText.h"
#include "common/WholeFile.h"
#include "datastore/Table.h"
#include "lab/SyncStand.h"

namespace varnello::lab {

namespace {

constexpr std::string_view kBaseHeader = "varnello lab service log base 1";

// Texts of the base file: "=" and the bytes, those outside '!' to '~' and '%' as %XX; a
// note that is none is "-".
void appendText(std::string& out, std::string_view bytes) {
    // Example: "a b%" becomes "=a%20b%25". The space and '%' are escaped, so the text holds no
    // blanks and the line splits cleanly into words.
    constexpr char kHex[] = "0123456789ABCDEF";
    out += '=';
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u > ' ' && u < 0x7F && c != '%') {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Accepts upper case only, matching what appendText writes, so each text has one spelling.
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> parseText(std::string_view word, size_t most) {
    if (word.empty() || word[0] != '=') return std::nullopt;
    std::string bytes;
    for (size_t i = 1; i < word.size(); ++i) {
        const auto u = static_cast<unsigned char>(word[i]);
        if (word[i] == '%') {
            // A '%' needs two more characters after it.
            if (word.size() - i < 3) return std::nullopt;
            const int high = hexDigit(word[i + 1]);
            const int low = hexDigit(word[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (u > ' ' && u < 0x7F) {
            bytes += word[i];
        } else {
            return std::nullopt;
        }
        // The size limit is checked after every byte, so an over-long text fails without decoding
        // the rest.
        if (bytes.size() > most) return std::nullopt;
    }
    return bytes;
}

bool validLabId(std::string_view id) {
    // A lab id of 1 to 64 ASCII letters, digits or hyphens needs no escaping on its line.
    if (id.empty() || id.size() > 64) return false;
    return std::ranges::all_of(id, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-';
    });
}

}  // namespace

uint64_t eventLogMark(const Table& log) {
    const RecordStore& store = log.store();
    const RecordLayout& layout = store.layout();
    const FieldList& fields = store.fields();
    const size_t amplifier = fieldPosition(fields, "Amplifier");
    const size_t time = fieldPosition(fields, "EventDateTime");
    // The fields are taken in this fixed order, whatever their order in the table.
    const std::array<size_t, 5> positions{fieldPosition(fields, "MachineID"), amplifier, time,
                                          fieldPosition(fields, "Kind"),
                                          fieldPosition(fields, "Note")};
    std::vector<std::string> records;
    records.reserve(log.order().size());
    for (const uint32_t v : log.order()) {
        const std::byte* r = store.record(v);
        std::string bytes;
        for (const size_t f : positions) {
            if (layout.isNull(r, f)) {
                // A NUL byte marks a null field and \1 a present one, so a null and an empty text
                // give different bytes.
                bytes += '\0';
                continue;
            }
            bytes += '\1';
            if (f == amplifier) {
                bytes += std::to_string(layout.getInteger(r, f));
            } else if (f == time) {
                bytes += std::to_string(layout.getMilliseconds(r, f));
            } else {
                const std::string_view text = layout.getString(r, f);
                // Texts are length-prefixed, so "ab" becomes "2:ab;" and no field's bytes can run
                // into the next.
                bytes += std::to_string(text.size());
                bytes += ':';
                bytes += text;
            }
            bytes += ';';
        }
        records.push_back(std::move(bytes));
    }
    // Sorting makes the mark independent of the order of the records in the log.
    std::ranges::sort(records);
    Fnv1a hash;
    // The count and each record's size go into the hash before its bytes, so splitting the same
    // bytes into different records changes the mark.
    hash.addValue(records.size());
    for (const std::string& record : records) {
        hash.addValue(record.size());
        hash.add(record.data(), record.size());
    }
    return hash.value();
}

std::filesystem::path eventBasePath(const std::filesystem::path& logFile) {
    return standFilePath(logFile);
}

std::vector<EventBase> readEventBases(const std::filesystem::path& logFile) {
    const std::optional<FileBytes> bytes = readSyncRecord(logFile);
    if (!bytes) return {};
    std::optional<std::vector<EventBase>> bases = parseEventBases(bytes->text());
    if (!bases) damagedSyncRecord(logFile);
    return std::move(*bases);
}

std::optional<std::vector<EventBase>> parseEventBases(std::string_view text) {
    const auto lines = recordLines(text, kBaseHeader);
    if (!lines) return std::nullopt;
    std::vector<EventBase> bases;
    const EventKey* last = nullptr;
    for (const std::vector<std::string_view>& w : *lines) {
        if (w.size() == 3 && w[0] == "lab") {
            EventBase base;
            if (!validLabId(w[1])) return std::nullopt;
            base.labId = w[1];
            // "any" leaves logMark empty, giving a base that holds whatever the log is.
            if (w[2] != "any") {
                uint64_t mark = 0;
                if (!parseRecordNumber(w[2], mark)) return std::nullopt;
                base.logMark = mark;
            }
            bases.push_back(std::move(base));
            // Each lab line starts a new base, and that base's events are checked for order on
            // their own.
            last = nullptr;
        } else if (w.size() == 6 && w[0] == "event" && !bases.empty()) {
            EventKey key;
            if (!parseRecordNumber(w[1], key.amplifier)) return std::nullopt;
            const std::optional<IsoDateTimeText> time = parseIsoDateTime(w[2]);
            // The time must format back to exactly the text given, so each time has one spelling
            // in the file.
            if (!time || formatIsoMilliseconds(time->milliseconds) != w[2]) return std::nullopt;
            key.time = time->milliseconds;
            std::optional<std::string> machine = parseText(w[3], kEventIdBytes);
            std::optional<std::string> kind = parseText(w[4], kEventKindBytes);
            if (!machine || !kind) return std::nullopt;
            key.machineId = std::move(*machine);
            key.kind = std::move(*kind);
            EventNote note;
            // "-" means no note, while "=" is a present but empty note.
            if (w[5] != "-") {
                note = parseText(w[5], kEventNoteBytes);
                if (!note) return std::nullopt;
            }
            // Keys in strictly rising order: each event once.
            if (last != nullptr && !(*last < key)) return std::nullopt;
            ServiceEvents& events = bases.back().events;
            // Keys arrive in rising order, so the hint at the end places each one without a
            // search.
            last = &events.emplace_hint(events.end(), std::move(key), std::move(note))->first;
        } else {
            return std::nullopt;
        }
    }
    return bases;
}

std::string eventBasesText(const std::vector<EventBase>& bases) {
    std::string text(kBaseHeader);
    text += '\n';
    for (const EventBase& base : bases) {
        text += "lab " + base.labId + ' ' +
                (base.logMark ? std::to_string(*base.logMark) : std::string("any")) + '\n';
        // The events come out in the map's key order, which is the rising order that
        // parseEventBases requires.
        for (const auto& [key, note] : base.events) {
            text += "event " + std::to_string(key.amplifier) + ' ' +
                    formatIsoMilliseconds(key.time) + ' ';
            appendText(text, key.machineId);
            text += ' ';
            appendText(text, key.kind);
            text += ' ';
            if (note) {
                appendText(text, *note);
            } else {
                text += '-';
            }
            text += '\n';
        }
    }
    return text;
}

void writeEventBases(const std::filesystem::path& logFile, const std::vector<EventBase>& bases) {
    const std::string text = eventBasesText(bases);
    replaceFileAtomically(eventBasePath(logFile), [&](ByteSink& sink) { sink.write(text); });
}

std::optional<EventBase> loadEventBase(const std::filesystem::path& logFile, const Table& log) {
    const std::vector<EventBase> bases = readEventBases(logFile);
    if (bases.empty()) return std::nullopt;
    const uint64_t mark = eventLogMark(log);
    for (const EventBase& base : bases) {
        // A base without a mark is returned unchanged, since it holds for any log.
        if (!base.logMark) return base;
        // A tagged base whose mark differs from the log's is skipped, and the next base is tried.
        // Example: with the offered base tagged M and the earlier base untagged, a log whose mark
        // is not M gets the earlier base.
        if (*base.logMark != mark) continue;
        // The file was written with the changes this base goes with; the base now holds for
        // the log whatever is changed in it next.
        EventBase settled = base;
        settled.logMark.reset();
        writeEventBases(logFile, {settled});
        return settled;
    }
    // No base fits the log.
    return std::nullopt;
}

void saveWithEventBase(const Table& log, const std::filesystem::path& logFile,
                       const EventBase& next, const std::optional<EventBase>& earlier,
                       const std::function<void()>& save) {
    EventBase offered = next;
    // The mark is that of the log as it is now, which loadEventBase later compares with the log it
    // finds.
    offered.logMark = eventLogMark(log);
    std::vector<EventBase> bases{offered};
    if (earlier) {
        bases.push_back(*earlier);
        // The earlier base is written untagged, so it is chosen whenever the offered base's mark
        // does not match.
        bases.back().logMark.reset();
    }
    writeEventBases(logFile, bases);
    // If save() throws, the file keeps both bases, and loadEventBase chooses between them by the
    // log's mark.
    save();
    EventBase settled = next;
    settled.logMark.reset();
    // After the save, the new base alone is written, untagged.
    writeEventBases(logFile, {settled});
}

}  // namespace varnello::lab
