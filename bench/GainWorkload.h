#pragma once

// Workload W of the benchmarks: a gain table of 65,536 readings x 10 amplifiers, appended
// through the table operations.

#include <cstdint>

#include "datastore/Schemas.h"
#include "datastore/Table.h"

namespace varnello::workload {

constexpr int kReadings = 65'536;
constexpr int kAmplifiers = 10;
constexpr int64_t kRecords = int64_t{kReadings} * kAmplifiers;

// Replaces the table's contents with the records of W, or of its first `readings` readings.
inline void fillGainTable(Table& table, int readings = kReadings) {
    table.assign(RecordStore(gainDataFields()));
    table.disableControls();
    for (int r = 0; r < readings; ++r) {
        for (int a = 1; a <= kAmplifiers; ++a) {
            table.append();
            table.setString(0, "TRI");
            table.setDateTime(1, 37306.0 + r * 0.25 + a / 86400.0);
            table.setInteger(2, a);
            table.setFloat(3, 0.98 + a * 1e-3 + r * 1e-7);
            table.setInteger(4, r + 2);
            table.post();
        }
    }
    table.enableControls();
}

}  // namespace varnello::workload
