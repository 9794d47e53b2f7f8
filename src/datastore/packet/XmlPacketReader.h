#pragma once

#include <string_view>

#include "datastore/RecordStore.h"

namespace varnello {

class ReleasableText;

// Reads an XML data packet (see readDataPacket). Field type words are read in any letter
// case: "string", "i4", "r8" and "dateTime" give the table types; the other words of the
// format (fieldTypeWords) give fields that are carried along, their values kept as the file's
// text. A word that is no field type makes the file invalid. `memory`, when given, holds
// `text` and hears how far the rows have been read.
RecordStore readXmlPacket(std::string_view text, std::string_view fileName,
                          const FieldList& declared = {}, ReleasableText* memory = nullptr);

}  // namespace varnello
