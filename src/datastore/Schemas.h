#pragma once

#include "datastore/FieldDef.h"

namespace varnello {

// The declared fields of the tables, in field order.
FieldList logDetailsFields();     // column definitions, LogDetails.xml
FieldList gainDataFields();       // gain readings, GainData.xml
FieldList gainDataGraphFields();  // rows of the current graph, GainDataGraph.xml
FieldList massSpecsFields();      // instruments, MassSpecs.xml
FieldList serviceLogFields();     // service events (Amplifier 0: every amplifier), ServiceLog.xml

}  // namespace varnello
