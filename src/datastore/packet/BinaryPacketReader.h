#pragma once

#include <string_view>

#include "datastore/RecordStore.h"

namespace varnello {

// Reads a binary data packet (see readDataPacket). Fields of the binary types of this
// program's tables only: string (0x49, size 1), integer (1, size 4), float (4, size 8) and
// date-time (8, size 8); any other field type makes the file invalid.
RecordStore readBinaryPacket(std::string_view bytes, std::string_view fileName,
                             const FieldList& declared = {});

}  // namespace varnello
