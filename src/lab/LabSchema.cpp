/*
 * Tracks and upgrades the lab database's Varnello schema. The version is the highest number
 * recorded in varnello.schema_version, or 0 while that table does not exist. requireCurrentSchema
 * compares it with the number of compiled-in migrations and throws a LabError that names the
 * remedy. initLabSchema first creates the version table in a committed transaction of its own,
 * then applies each migration in a separate transaction. Each time it retakes the advisory lock
 * and rereads the version, so a step that a concurrent run has already applied is skipped.
 * labRights reports the connected user's privileges on the gain records table.
 */
#include "lab/LabSchema.h"

#include <array>
#include <optional>
#include <string_view>

#include "lab/LabConnection.h"

namespace varnello::lab {

namespace {

// One migration: its number, the name recorded for it in schema_version, and the SQL that applies
// it.
struct Migration {
    int version;
    std::string_view name;
    const char* sql;
};

// The files of migrations/, numbered from 1 without gaps (CMake writes this list).
constexpr Migration kMigrations[] = {
#include "LabMigrations.inc"
};

// Keeps two schema upgrades of one database apart.
constexpr const char* kLockSchema = "SELECT pg_advisory_xact_lock(6228450432115658863)";

// Run only when the version read is 0. The IF NOT EXISTS clauses let it pass where the schema
// exists without the table; applied_at and applied_by fill themselves from the time and session
// user.
constexpr const char* kVersionTable =
    "CREATE SCHEMA IF NOT EXISTS varnello;"
    "CREATE TABLE IF NOT EXISTS varnello.schema_version ("
    " version integer PRIMARY KEY,"
    " name text NOT NULL,"
    " applied_at timestamptz NOT NULL DEFAULT now(),"
    " applied_by text NOT NULL DEFAULT session_user)";

// The existence check comes first because selecting from a missing table would fail; coalesce
// makes an existing but empty table read as 0 as well.
int versionIn(LabConnection& connection) {
    const PgResult present =
        connection.exec("SELECT to_regclass('varnello.schema_version') IS NOT NULL");
    if (std::string_view(PQgetvalue(present.get(), 0, 0)) != "t") return 0;
    const PgResult version =
        connection.exec("SELECT coalesce(max(version), 0) FROM varnello.schema_version");
    return std::stoi(PQgetvalue(version.get(), 0, 0));
}

[[noreturn]] void refuseNewer(const LabConnection& connection, int version) {
    throw LabError("The lab database " + connection.server() + " has schema version " +
                   std::to_string(version) + "; this program knows versions up to " +
                   std::to_string(knownSchemaVersion()) + ". Use a newer Varnello with this lab.");
}

}  // namespace

// Versions run from 1 without gaps, so the count is the highest version: with five entries the
// program knows version 5.
int knownSchemaVersion() {
    return static_cast<int>(std::size(kMigrations));
}

int labSchemaVersion(LabConnection& connection) {
    return versionIn(connection);
}

// Checked in this order: equal passes, newer refuses, 0 means no schema, and anything left is
// older.
void requireCurrentSchema(LabConnection& connection) {
    const int version = versionIn(connection);
    if (version == knownSchemaVersion()) return;
    if (version > knownSchemaVersion()) refuseNewer(connection, version);
    if (version == 0) {
        throw LabError("The lab database " + connection.server() +
                       " holds no Varnello schema: its administrator creates it with "
                       "varnello-cli lab init.");
    }
    throw LabError("The lab database " + connection.server() + " has schema version " +
                   std::to_string(version) + ", older than this program's " +
                   std::to_string(knownSchemaVersion()) +
                   ": its administrator upgrades it with varnello-cli lab init.");
}

// The transaction lock is released at each commit, so every migration takes it again and rereads
// the version under it. If another run applied migration 3 meanwhile, version >= 3 and this run
// skips it. `from` is read before any step and `to` after the last, so both reflect what the
// database holds.
SchemaUpgrade initLabSchema(LabConnection& connection, int upTo) {
    SchemaUpgrade upgrade;
    {
        LabTransaction transaction(connection);
        connection.exec(kLockSchema);
        upgrade.from = versionIn(connection);
        if (upgrade.from > knownSchemaVersion()) refuseNewer(connection, upgrade.from);
        if (upgrade.from == 0) connection.exec(kVersionTable);
        transaction.commit();
    }
    for (const Migration& migration : kMigrations) {
        if (migration.version > upTo) break;
        LabTransaction transaction(connection);
        connection.exec(kLockSchema);
        const int version = versionIn(connection);
        if (version > knownSchemaVersion()) refuseNewer(connection, version);
        if (version >= migration.version) continue;
        connection.exec(migration.sql);
        // Both parameters travel as text, the version as its decimal string.
        const std::array<std::optional<std::string>, 2> row{std::to_string(migration.version),
                                                            std::string(migration.name)};
        connection.exec("INSERT INTO varnello.schema_version (version, name) VALUES ($1, $2)", row);
        transaction.commit();
    }
    upgrade.to = versionIn(connection);
    return upgrade;
}

// The write check comes first, so a user with write privileges reads as "read and write" whatever
// the SELECT check says.
std::string labRights(LabConnection& connection) {
    const PgResult rights = connection.exec(
        "SELECT has_table_privilege('varnello.gain_records', 'INSERT, UPDATE'),"
        " has_table_privilege('varnello.gain_records', 'SELECT')");
    if (std::string_view(PQgetvalue(rights.get(), 0, 0)) == "t") return "read and write";
    if (std::string_view(PQgetvalue(rights.get(), 0, 1)) == "t") return "read only";
    return "none";
}

}  // namespace varnello::lab
