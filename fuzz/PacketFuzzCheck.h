#pragma once

// The check both packet fuzzers apply to whatever a reader accepts: written as XML and read
// back, a table must come back the same. Floats may move to the nearest double of their
// 16-digit text once, so the second and third writes are compared.
#include <set>
#include <string>
#include <vector>

#include "datastore/RecordStore.h"
#include "datastore/packet/XmlPacketReader.h"
#include "datastore/packet/XmlPacketWriter.h"

namespace varnello::fuzzing {

inline std::string writeAll(const RecordStore& store) {
    StringSink sink;
    writeXmlPacket(store, currentVersions(store), sink, '.');
    return sink.text;
}

// Field names that cannot stand as attribute names of a ROW cannot round-trip.
inline bool namesRoundTrip(const FieldList& fields) {
    std::set<std::string> seen;
    for (const FieldDef& field : fields) {
        if (field.name.empty() || field.name == "RowState" || !seen.insert(field.name).second) {
            return false;
        }
        for (char c : field.name) {
            const auto b = static_cast<unsigned char>(c);
            if (b <= 32 || c == '/' || c == '>' || c == '=' || c == '<' || c == '"' || c == '\'' ||
                c == '?' || c == '&' || b >= 128) {
                return false;
            }
        }
    }
    return true;
}

// Without a change log only the current records are written.
inline size_t writtenVersions(const RecordStore& store) {
    if (!store.changeLog().empty()) return store.versionCount();
    size_t current = 0;
    for (uint32_t v = 0; v < store.versionCount(); ++v)
        current += RowState::isCurrent(store.rowState(v)) ? 1 : 0;
    return current;
}

inline void checkRoundTrip(const RecordStore& first) {
    if (!namesRoundTrip(first.fields())) return;
    const RecordStore second = readXmlPacket(writeAll(first), "round trip");
    if (second.versionCount() != writtenVersions(first) ||
        second.changeLog() != first.changeLog()) {
        __builtin_trap();
    }
    const std::string secondText = writeAll(second);
    if (writeAll(readXmlPacket(secondText, "round trip")) != secondText) __builtin_trap();
}

}  // namespace varnello::fuzzing
