#pragma once

#include <string_view>

#include "datastore/RecordStore.h"

namespace varnello {

// Reads an XML data packet (see readDataPacket). Field types are the words "string", "i4",
// "r8" and "dateTime" in any letter case; a field of any other type makes the file invalid,
// since no table of this program holds one.
RecordStore readXmlPacket(std::string_view text, std::string_view fileName);

}  // namespace varnello
