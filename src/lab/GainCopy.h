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
class GainCopyReader {
  public:
    explicit GainCopyReader(RecordStore& store);
    void feed(std::string_view piece);
    // Fails unless the data has ended whole.
    void finish() const { reader_.requireEnd(); }

  private:
    RecordStore& store_;
    CopyReader reader_;
    std::string lastId_, lastBytes_;  // the rows of one instrument come together
    size_t machineField_, dateField_, amplifierField_, valueField_, rowField_;
};

}  // namespace varnello::lab
