// What the schema holds to whatever client writes: every change of a gain record in the
// server's history, no gain record of an unlisted instrument, and each role's limits.

#include <gtest/gtest.h>

#include "lab/LabTestCluster.h"

namespace varnello::lab {
namespace {

using namespace testing;

// Checks the lab database schema by running SQL against a database from freshDatabase() under the
// lab_writer, lab_reader and varnello_admin roles. stateOf runs one statement and reduces its
// outcome to "ok" or the LabError's SQL state, so a case table can expect success and refusal
// alike. The history tests read each history row back as one space-joined text line and compare
// the whole ordered list. The upgrade test builds a version-2 schema, sees requireCurrentSchema
// refuse it, then upgrades it with initLabSchema and checks that service events gain a history.
std::string stateOf(LabConnection& connection, const char* sql) {
    try {
        connection.exec(sql);
        return "ok";
    } catch (const LabError& error) {
        return error.sqlState();
    }
}

TEST(LabSchema, TheHistoryRecordsEveryChangeWhoeverMakesIt) {
    const std::string database = freshDatabase();
    LabConnection writer(addressOf(connectionOf(database, "lab_writer")));
    // The instrument must be listed first: a gain record naming an unlisted machine is refused
    // with 23503, as the role test shows.
    writer.exec("INSERT INTO varnello.instruments (machine_id) VALUES ('AAA')");
    writer.exec(
        "INSERT INTO varnello.gain_records (machine_id, gain_time, amplifier, gain_value) VALUES"
        " ('AAA', '2024-01-02 10:00', 1, 1.5), ('AAA', '2024-01-02 10:00', 2, 2.5)");
    writer.exec("UPDATE varnello.gain_records SET gain_value = 1.75 WHERE amplifier = 1");
    // Changing the amplifier is not logged as an UPDATE but as a DELETE of amplifier 2 followed by
    // an INSERT of amplifier 3, both carrying 2.5.
    writer.exec("UPDATE varnello.gain_records SET amplifier = 3 WHERE amplifier = 2");
    writer.exec("DELETE FROM varnello.gain_records WHERE amplifier = 1");
    // Concatenating a NULL yields NULL in SQL, so coalesce prints a missing old or new value as
    // "-"; without it, INSERT and DELETE rows would read back as NULL.
    const PgResult history = writer.exec(
        "SELECT operation || ' ' || amplifier || ' ' || coalesce(old_value::text, '-') || ' ' ||"
        " coalesce(new_value::text, '-') || ' ' || db_user || ' ' || application"
        " FROM varnello.gain_history ORDER BY id, amplifier");
    std::vector<std::string> lines;
    for (int row = 0; row < PQntuples(history.get()); ++row)
        lines.emplace_back(PQgetvalue(history.get(), row, 0));
    // Six rows from four statements: two inserts, one value update, the amplifier change as two
    // rows, and one delete, each tagged with the role and the connection's application name.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "INSERT 1 - 1.5 lab_writer varnello-tests",
                         "INSERT 2 - 2.5 lab_writer varnello-tests",
                         "UPDATE 1 1.5 1.75 lab_writer varnello-tests",
                         "DELETE 2 2.5 - lab_writer varnello-tests",
                         "INSERT 3 - 2.5 lab_writer varnello-tests",
                         "DELETE 1 1.75 - lab_writer varnello-tests",
                     }));
}

TEST(LabSchema, EachRoleMayDoOnlyWhatItIsFor) {
    // The arrays passed to record_rejected are SQL array literals; the writer may call it, the
    // reader may not.
    constexpr const char* kRecordRejected =
        "SELECT varnello.record_rejected('{UPDATE}', '{AAA}', '{2024-01-02}', '{1}', '{1}', "
        "'{2}')";
    constexpr const char* kRecordRejectedEvent =
        "SELECT varnello.record_rejected_events('{DELETE}', '{AAA}', '{2024-01-02}', '{1}', "
        "'{Bake-out}', '{x}', '{NULL}')";
    const std::string database = freshDatabase();
    LabConnection writer(addressOf(connectionOf(database, "lab_writer")));
    LabConnection reader(addressOf(connectionOf(database, "lab_reader")));
    writer.exec("INSERT INTO varnello.instruments (machine_id) VALUES ('AAA')");
    writer.exec(
        "INSERT INTO varnello.gain_records (machine_id, gain_time, amplifier) VALUES"
        " ('AAA', '2024-01-02', 1)");
    // Expected states are "ok", 23503 (foreign key violation) or 42501 (insufficient privilege).
    const struct {
        LabConnection& who;
        const char* sql;
        const char* state;
    } cases[] = {
        {writer,
         "INSERT INTO varnello.gain_records (machine_id, gain_time, amplifier) VALUES"
         " ('ZZZ', '2024-01-02', 1)",
         "23503"},
        {writer, "UPDATE varnello.gain_records SET machine_id = 'ZZZ'", "23503"},
        {writer, "DELETE FROM varnello.instruments", "42501"},
        {writer, "UPDATE varnello.instruments SET machine_id = 'BBB'", "42501"},
        {writer, "UPDATE varnello.instruments SET machine = 'Alpha'", "ok"},
        {writer, "DELETE FROM varnello.gain_history", "42501"},
        {writer, "UPDATE varnello.gain_history SET new_value = 0", "42501"},
        {writer, "ALTER TABLE varnello.gain_records DISABLE TRIGGER gain_records_updated", "42501"},
        {writer, "TRUNCATE varnello.gain_records", "42501"},
        {writer, "CREATE TABLE varnello.extra (x int)", "42501"},
        {reader, "SELECT count(*) FROM varnello.gain_history", "ok"},
        {reader, "UPDATE varnello.gain_records SET gain_value = 1", "42501"},
        {reader, "INSERT INTO varnello.instruments (machine_id) VALUES ('CCC')", "42501"},
        {writer, kRecordRejected, "ok"},
        {reader, kRecordRejected, "42501"},
        {writer, "UPDATE varnello.lab_identity SET lab_id = gen_random_uuid()", "42501"},
        {writer, "DELETE FROM varnello.client_stands", "42501"},
        {reader,
         "INSERT INTO varnello.client_stands (table_id, batch_from, batch_to, batch_hash)"
         " VALUES (gen_random_uuid(), 0, 1, 0)",
         "42501"},
        {writer,
         "INSERT INTO varnello.service_events (machine_id, event_time, amplifier, kind)"
         " VALUES ('ZZZ', '2024-01-02', 0, 'Bake-out')",
         "ok"},
        {writer, "UPDATE varnello.service_events SET note = 'done'", "ok"},
        {reader, "UPDATE varnello.service_events SET note = 'x'", "42501"},
        {reader, "SELECT count(*) FROM varnello.service_history", "ok"},
        {writer, "DELETE FROM varnello.service_history", "42501"},
        {writer, "UPDATE varnello.service_history SET new_note = 'x'", "42501"},
        {writer,
         "INSERT INTO varnello.service_history (operation, machine_id, event_time, amplifier,"
         " kind, db_user, application, client_host, changed_at)"
         " VALUES ('INSERT', 'A', now(), 1, 'k', 'u', 'a', 'h', now())",
         "42501"},
        {writer, kRecordRejectedEvent, "ok"},
        {reader, kRecordRejectedEvent, "42501"},
        {writer, "DELETE FROM varnello.service_events", "ok"},
    };
    // The cases run in order on one database, so earlier successes change what later ones see; the
    // writer's refused instrument DELETE leaves AAA in place for the admin checks below. The
    // streamed sql names the failing case.
    for (const auto& c : cases)
        EXPECT_EQ(stateOf(c.who, c.sql), c.state) << c.sql;

    // An instrument still holding gain records stays listed, even for the schema's owner.
    LabConnection admin(addressOf(connectionOf(database, "varnello_admin")));
    // The admin has the privilege, so this fails on the foreign key from the gain record inserted
    // above, not on rights.
    EXPECT_EQ(stateOf(admin, "DELETE FROM varnello.instruments"), "23503");
    EXPECT_EQ(stateOf(admin, "UPDATE varnello.instruments SET machine_id = 'BBB'"), "23503");
}

// A lab that an earlier program set up (schema version 2) is brought to the service log by
// lab init: its gain records stay, and service events are then kept with their history.
TEST(LabSchema, AVersionTwoLabUpgradesToTheServiceLog) {
    // Passing false leaves the schema to be built here, and initLabSchema(admin, 2) stops at
    // version 2, as its reported target confirms.
    const std::string database = freshDatabase(false);
    LabConnection admin(addressOf(connectionOf(database, "varnello_admin")));
    EXPECT_EQ(initLabSchema(admin, 2).to, 2);
    admin.exec("INSERT INTO varnello.instruments (machine_id) VALUES ('AAA')");
    admin.exec(
        "INSERT INTO varnello.gain_records (machine_id, gain_time, amplifier, gain_value)"
        " VALUES ('AAA', '2024-01-02', 1, 1.5)");
    // A version-2 schema is not current, so requireCurrentSchema throws until the upgrade runs.
    EXPECT_THROW(requireCurrentSchema(admin), LabError);

    // Without a target version, initLabSchema upgrades to the current one and reports both ends:
    // from 2 to 3.
    const SchemaUpgrade upgrade = initLabSchema(admin);
    EXPECT_EQ(upgrade.from, 2);
    EXPECT_EQ(upgrade.to, 3);
    EXPECT_NO_THROW(requireCurrentSchema(admin));
    LabConnection writer(addressOf(connectionOf(database, "lab_writer")));
    // The gain record written before the upgrade must still be there, read through the writer
    // role.
    EXPECT_STREQ(PQgetvalue(writer.exec("SELECT count(*) FROM varnello.gain_records").get(), 0, 0),
                 "1");
    // BBB is not a listed instrument, yet the insert succeeds: service events are not tied to the
    // instrument list.
    writer.exec(
        "INSERT INTO varnello.service_events (machine_id, event_time, amplifier, kind, note)"
        " VALUES ('AAA', '2024-01-02 10:00', 0, 'Bake-out', 'two days'),"
        " ('BBB', '2024-01-03', 2, 'Board change', NULL)");
    writer.exec("UPDATE varnello.service_events SET note = 'three days' WHERE amplifier = 0");
    // A change of kind is logged as a DELETE and an INSERT of BBB, whereas the note change just
    // above is a single UPDATE row with old and new notes.
    writer.exec("UPDATE varnello.service_events SET kind = 'Resistor swap' WHERE amplifier = 2");
    writer.exec("DELETE FROM varnello.service_events WHERE amplifier = 0");
    // A NULL note prints as "-", so the BBB rows show "- -" in both note columns.
    const PgResult history = writer.exec(
        "SELECT operation || ' ' || machine_id || ' ' || kind || ' ' || coalesce(old_note, '-')"
        " || ' ' || coalesce(new_note, '-') || ' ' || db_user FROM varnello.service_history"
        " ORDER BY id");
    std::vector<std::string> lines;
    for (int row = 0; row < PQntuples(history.get()); ++row)
        lines.emplace_back(PQgetvalue(history.get(), row, 0));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "INSERT AAA Bake-out - two days lab_writer",
                         "INSERT BBB Board change - - lab_writer",
                         "UPDATE AAA Bake-out two days three days lab_writer",
                         "DELETE BBB Board change - - lab_writer",
                         "INSERT BBB Resistor swap - - lab_writer",
                         "DELETE AAA Bake-out three days - lab_writer",
                     }));
}

}  // namespace
}  // namespace varnello::lab
