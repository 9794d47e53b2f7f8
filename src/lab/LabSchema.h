#pragma once

#include <string>

namespace varnello::lab {

class LabConnection;

// The schema version this program's migrations build.
int knownSchemaVersion();

// The lab's schema version: 0 when the database holds no Varnello schema.
int labSchemaVersion(LabConnection& connection);

// Fails unless the lab's schema is the one this program knows: a missing or older schema
// asks for `varnello-cli lab init`, a newer one names both versions.
void requireCurrentSchema(LabConnection& connection);

struct SchemaUpgrade {
    int from = 0;
    int to = 0;
};

// Creates the schema or brings an older one up to date: each migration not yet applied, in
// order, in one transaction of its own, under a lock that keeps two runs apart. Run on a
// current schema it changes nothing. `upTo` stops at an earlier version (a lab as an earlier
// program left it).
SchemaUpgrade initLabSchema(LabConnection& connection, int upTo = knownSchemaVersion());

// What the connected user may do: "read and write", "read only" or "none".
std::string labRights(LabConnection& connection);

}  // namespace varnello::lab
