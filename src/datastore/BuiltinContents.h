#pragma once

#include "datastore/RecordStore.h"

namespace varnello {

// What each table holds when it has no file. Every record counts as inserted: row state 4
// and a change-log entry (n, 0, 4), numbered 1, 2, 3, ... in the order given.
RecordStore builtinLogDetails();     // the 10 column definitions C..L for amplifiers 1..10
RecordStore builtinGainData();       // 650 sample readings of instrument "TRI"
RecordStore builtinGainDataGraph();  // the amplifier-8 records of the gain sample
RecordStore builtinMassSpecs();      // no records
RecordStore builtinServiceLog();     // no records

}  // namespace varnello
