#pragma once

#include <cstddef>
#include <string>

namespace varnello {

class RecordStore;
class Table;

struct InstrumentMergeCounts {
    size_t added = 0;
    size_t updated = 0;
    friend bool operator==(const InstrumentMergeCounts&, const InstrumentMergeCounts&) = default;
};

// "2 instruments added, 0 updated."
std::string instrumentMergeSummary(const InstrumentMergeCounts& counts);

// Merges instruments (records of the instruments table's fields) into the instruments table,
// keyed by MachineID: an absent one is appended, a held one whose Machine differs takes the
// merged Machine (a NULL Machine changes nothing), each through the table's edit and post.
InstrumentMergeCounts mergeInstrumentRows(const RecordStore& records, Table& instruments);

}  // namespace varnello
