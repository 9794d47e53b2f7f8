#pragma once

#include <string_view>

#include "datastore/RecordStore.h"

namespace varnello {

// Whether the bytes of a file hold a binary data packet rather than XML: the magic number
// 96 19 E0 BD followed by two 16-bit version numbers of at most 3, or a start of CD AB 00 00.
bool isBinaryPacket(std::string_view bytes);

// Reads a data packet, binary or XML, into record versions (record numbers 1 to N in file
// order, with their row states) and its change log. `fileName` names the file in messages.
// Fails with "<file> is not a valid data packet: <what was wrong>" on anything else.
RecordStore readDataPacket(std::string_view bytes, std::string_view fileName);

// The reader's error for a damaged or foreign file.
[[noreturn]] void throwInvalidPacket(std::string_view fileName, std::string_view what);

}  // namespace varnello
