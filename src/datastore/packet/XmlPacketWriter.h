#pragma once

#include <cstdint>
#include <span>

#include "common/ByteSink.h"
#include "datastore/RecordStore.h"

namespace varnello {

class Table;

// Writes a table as an XML data packet: one line of 7-bit ASCII holding the declaration, the
// field list, the change log and the record versions. With a change log, every version is
// written in record-number order with its row state; without one, only the current records
// (`order`, version indices in table order) without row states. Floats are written with
// `decimalSeparator`, the locale's; nothing else depends on the locale.
void writeXmlPacket(const RecordStore& store, std::span<const uint32_t> order, ByteSink& sink,
                    char decimalSeparator);

// The same for a table's versions, change log and table order.
void writeXmlPacket(const Table& table, ByteSink& sink, char decimalSeparator);

}  // namespace varnello
