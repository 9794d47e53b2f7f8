#pragma once

#include <string_view>

#include "datastore/RecordStore.h"

namespace varnello {

// Reads an XML data packet (see readDataPacket). Field type words are read in any letter
// case: "string", "i4", "r8" and "dateTime" give the table types; the other words of the
// format (fieldTypeWords) give fields that are carried along, their values kept as the file's
// text. A word that is no field type makes the file invalid.
RecordStore readXmlPacket(std::string_view text, std::string_view fileName,
                          const FieldList& declared = {});

}  // namespace varnello
