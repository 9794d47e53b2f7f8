#pragma once

#include <optional>
#include <string_view>

#include "datastore/RecordStore.h"

namespace varnello {

class ReleasableText;

// Whether the bytes of a file hold a binary data packet rather than XML: the magic number
// 96 19 E0 BD followed by two 16-bit version numbers of at most 3, or a start of CD AB 00 00.
bool isBinaryPacket(std::string_view bytes);

// Reads a data packet, binary or XML, into record versions (record numbers 1 to N in file
// order, with their row states) and its change log. `fileName` names the file in messages.
// Fails with "<file> is not a valid data packet: <what was wrong>" on anything else. A String
// field that one of `declared` names (letter case ignored) takes the width declared there,
// not the file's, so that the values a table keeps are cut to its own widths. When `bytes` lie
// in `memory`, the reader tells it how far it has read, so that it can drop what lies behind.
RecordStore readDataPacket(std::string_view bytes, std::string_view fileName,
                           const FieldList& declared = {}, ReleasableText* memory = nullptr);

// The width a String field of a file holds: the declared String field of that name, or none.
std::optional<int> declaredWidth(const FieldList& declared, std::string_view name);

// The reader's error for a damaged or foreign file.
[[noreturn]] void throwInvalidPacket(std::string_view fileName, std::string_view what);

}  // namespace varnello
