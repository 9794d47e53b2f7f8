#pragma once

#include <string>
#include <string_view>

#include "datastore/RecordStore.h"
#include "lab/CopyBinary.h"

namespace varnello::lab {

// Reads the binary COPY data of a pull (instrument, date-time, amplifier, value, source row
// per row) into versions of the gain table's fields, piece by piece. Damaged data, a key
// field that is NULL, a date-time outside the years 1 to 9999 or an instrument the tables
// cannot hold (over 20 characters, or outside their code page) fail with CopyFormatError.
// With `withPresence` each row has a sixth field that tells whether the lab holds the record:
// a record it does not hold is added with row state deleted.
class GainCopyReader {
  public:
    explicit GainCopyReader(RecordStore& store, bool withPresence = false);
    void feed(std::string_view piece);
    // Fails unless the data has ended whole.
    void finish() const { reader_.requireEnd(); }

  private:
    RecordStore& store_;
    CopyReader reader_;
    bool withPresence_;
    std::string lastId_, lastBytes_;  // the rows of one instrument come together
    size_t machineField_, dateField_, amplifierField_, valueField_, rowField_;
};

}  // namespace varnello::lab
