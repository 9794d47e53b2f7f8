// varnello-cli's lab commands against a throwaway cluster: merge a workbook into the lab, pull
// it into a table file, the schema's versions, users' rights and instrument IDs that look
// like SQL.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cli/CliTestSupport.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/packet/TableFiles.h"
#include "lab/LabTestCluster.h"
#include "support/ScratchFolder.h"

namespace varnello::lab {
namespace {

namespace fs = std::filesystem;
using cli::run;
using namespace testing;

// Substring test used for CLI output that carries more text than the part being checked.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class LabCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test gets its own database, so merges and pulls from one test never meet those of
        // another.
        database = freshDatabase();
        // Definitions C -> 1, D -> 2, E -> 3.
        Table definitions("cdsLogDetails", logDetailsFields());
        definitions.assign(RecordStore(logDetailsFields()));
        // Each record sets the letter in field 1 and the amplifier in field 3.
        for (const auto& [letter, amplifier] : {std::pair{"C", 1}, {"D", 2}, {"E", 3}}) {
            definitions.append();
            definitions.setString(1, letter);
            definitions.setInteger(3, amplifier);
            definitions.post();
        }
        TableFiles().write(definitions, scratch / "LogDetails.xml");
        // A header and three rows, each with three amplifier gains: 3 rows × 3 amplifiers make the
        // 9 records the merges below report.
        writeWorkbook("gains.csv", {"2024-01-02,10:00:00,1.0001,0.99987,1.00002",
                                    "2024-01-03,10:00:00,1.00011,0.99988,1.00003",
                                    "2024-01-04,10:30:15,1.00012,0.99989,1.00004"});
    }

    void writeWorkbook(const std::string& name, const std::vector<std::string>& rows) {
        std::ofstream out(scratch / name);
        out << "Date,Time,Amp 1,Amp 2,Amp 3\n";
        for (const std::string& row : rows)
            out << row << "\n";
    }

    cli::CliRun merge(const std::string& workbook, const std::string& user,
                      const std::string& instrument = "NEP") {
        // --from 2 skips the header row; the connection string chooses the database user, and so
        // the role that the server checks.
        return run({"import", (scratch / workbook).string(), "--instrument", instrument, "--from",
                    "2", "--to", "last", "--date-order", "ymd", "--definitions",
                    (scratch / "LogDetails.xml").string(), "--merge-into-lab", "--lab",
                    connectionOf(database, user)});
    }

    cli::CliRun pull(const fs::path& file, const std::string& user,
                     std::vector<std::string> more = {}) {
        std::vector<std::string> args{"lab", "pull", file.string(), "--lab",
                                      connectionOf(database, user)};
        // Extra options such as --instrument are appended after --lab.
        args.insert(args.end(), more.begin(), more.end());
        return run(args);
    }

    // Renders a table file as text, so two files can be compared as strings.
    std::string dump(const fs::path& file) { return run({"dump-table", file.string()}).out; }

    testing_support::ScratchFolder scratch{"varnello-lab"};
    std::string database;
};

TEST_F(LabCommand, AMergedWorkbookPullsAsTheSameTableAsAMergeIntoAFile) {
    const cli::CliRun merged = merge("gains.csv", "lab_writer");
    ASSERT_EQ(merged.code, 0) << merged.err;
    // Merging the same workbook a second time must change nothing, so all 9 records come back as
    // unchanged.
    EXPECT_EQ(merged.out, "9 records added, 0 updated, 0 unchanged.\n");
    EXPECT_EQ(merge("gains.csv", "lab_writer").out, "0 records added, 0 updated, 9 unchanged.\n");

    const cli::CliRun pulled = pull(scratch / "pulled.xml", "lab_reader");
    ASSERT_EQ(pulled.code, 0) << pulled.err;
    EXPECT_EQ(pulled.out, "9 records added, 0 updated, 0 unchanged.\n");
    ASSERT_EQ(run({"import", (scratch / "gains.csv").string(), "--instrument", "NEP", "--from", "2",
                   "--to", "last", "--date-order", "ymd", "--definitions",
                   (scratch / "LogDetails.xml").string(), "--merge-into",
                   (scratch / "file.xml").string()})
                  .code,
              0);
    // A pull from the lab must give the same table as a merge of the workbook straight into a
    // file.
    EXPECT_EQ(dump(scratch / "pulled.xml"), dump(scratch / "file.xml"));
    EXPECT_TRUE(contains(dump(scratch / "pulled.xml"), "NEP,2024-01-04T10:30:15.000,3,1.00004,4"));
    EXPECT_EQ(pull(scratch / "pulled.xml", "lab_reader").out,
              "0 records added, 0 updated, 9 unchanged.\n");
}

TEST_F(LabCommand, ChangesAreMergedAndTheServerKeepsTheirHistory) {
    ASSERT_EQ(merge("gains.csv", "lab_writer").code, 0);
    // One value changed, one row added, and a key twice: the later row wins.
    writeWorkbook("more.csv",
                  {"2024-01-02,10:00:00,1.0002,0.99987,1.00002", "2024-01-05,09:00:00,1.1,1.2,1.3",
                   "2024-01-05,09:00:00,1.4,1.2,1.3"});
    // The changed 2 January gain updates amplifier 1 and leaves amplifiers 2 and 3 unchanged; the
    // doubled 5 January key adds 3 records, holding the later row's 1.4.
    EXPECT_EQ(merge("more.csv", "lab_writer").out, "3 records added, 1 updated, 2 unchanged.\n");
    ASSERT_EQ(pull(scratch / "pulled.xml", "lab_reader").code, 0);
    const std::string table = dump(scratch / "pulled.xml");
    EXPECT_TRUE(contains(table, "NEP,2024-01-02T10:00:00.000,1,1.0002,2"));
    EXPECT_TRUE(contains(table, "NEP,2024-01-05T09:00:00.000,1,1.4,4"));

    const cli::CliRun history =
        run({"lab", "history", "--instrument", "NEP", "--amplifier", "1", "--from", "2024-01-02",
             "--to", "2024-01-02", "--lab", connectionOf(database, "lab_reader")});
    ASSERT_EQ(history.code, 0) << history.err;
    const std::string head =
        "changed at\toperation\tgain date-time\told value\tnew value\tuser\t"
        "application\thost\n";
    ASSERT_TRUE(history.out.starts_with(head));
    std::istringstream lines(history.out.substr(head.size()));
    std::string insert, update, more;
    std::getline(lines, insert);
    std::getline(lines, update);
    // Amplifier 1 on 2 January has exactly two history lines, its insert and then its update; a
    // third line would fail here.
    EXPECT_FALSE(std::getline(lines, more));  // only the record of 2 January
    EXPECT_TRUE(contains(insert,
                         "\tINSERT\t2024-01-02T10:00:00.000\t\t1.0001\tlab_writer\t"
                         "varnello-cli\tlocal"));
    EXPECT_TRUE(contains(update, "\tUPDATE\t2024-01-02T10:00:00.000\t1.0001\t1.0002\tlab_writer"));
}

TEST_F(LabCommand, TheSchemaIsCreatedOnceAndANewerOneIsRefused) {
    // Passing false gives a database in which the pull below finds no Varnello schema.
    const std::string empty = freshDatabase(false);
    const std::string adminLab = connectionOf(empty, "varnello_admin");
    const cli::CliRun missing =
        run({"lab", "pull", (scratch / "p.xml").string(), "--lab", adminLab});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(contains(missing.err, "holds no Varnello schema")) << missing.err;
    EXPECT_TRUE(contains(missing.err, empty + " on " + clusterFolder()));
    // A refused pull must not leave a table file behind.
    EXPECT_FALSE(fs::exists(scratch / "p.xml"));

    const std::string known = std::to_string(knownSchemaVersion());
    const cli::CliRun first = run({"lab", "init", "--lab", adminLab});
    EXPECT_TRUE(contains(first.out, "is now at schema version " + known + " (it was at 0)"))
        << first.err;
    // Running init a second time must report that nothing changes.
    const cli::CliRun second = run({"lab", "init", "--lab", adminLab});
    EXPECT_TRUE(contains(second.out, "is at schema version " + known + ": nothing to change"))
        << second.err;

    LabConnection admin(addressOf(adminLab));
    const std::string later = std::to_string(knownSchemaVersion() + 1);
    // Recording a version one past the known one makes both init and pull refuse the database.
    admin.exec(
        ("INSERT INTO varnello.schema_version (version, name) VALUES (" + later + ", 'later')")
            .c_str());
    for (const auto& args : {std::vector<std::string>{"lab", "init", "--lab", adminLab},
                             {"lab", "pull", (scratch / "p.xml").string(), "--lab", adminLab}}) {
        const cli::CliRun newer = run(args);
        EXPECT_EQ(newer.code, 1);
        EXPECT_TRUE(contains(newer.err, "has schema version " + later +
                                            "; this program knows versions up to " + known))
            << newer.err;
    }
}

TEST_F(LabCommand, EachUserMayDoWhatTheirRoleAllows) {
    ASSERT_EQ(merge("gains.csv", "lab_writer").code, 0);
    // The reader role may not write: the merge fails with the server's permission error, which
    // names the varnello_write role, and no XYZ records appear afterwards.
    const cli::CliRun readerMerge = merge("gains.csv", "lab_reader", "XYZ");
    EXPECT_EQ(readerMerge.code, 1);
    EXPECT_TRUE(contains(readerMerge.err, "The lab database " + database + " on " +
                                              clusterFolder() + ":5432 refused the change"))
        << readerMerge.err;
    EXPECT_TRUE(contains(readerMerge.err, "permission denied"));
    EXPECT_TRUE(contains(readerMerge.err, "varnello_write"));
    EXPECT_EQ(pull(scratch / "p.xml", "lab_reader", {"--instrument", "XYZ"}).out,
              "0 records added, 0 updated, 0 unchanged.\n");

    // A user with no role cannot even read, and no file is left behind.
    const cli::CliRun nobody = pull(scratch / "n.xml", "lab_nobody");
    EXPECT_EQ(nobody.code, 1);
    EXPECT_TRUE(contains(nobody.err, "permission denied")) << nobody.err;
    EXPECT_FALSE(fs::exists(scratch / "n.xml"));
}

TEST_F(LabCommand, TheLabOptionWinsOverTheEnvironment) {
    // The environment names a working database, and the option names one that does not exist, so
    // only a failure of the option's run shows that --lab is the one used.
    ASSERT_EQ(setenv("VARNELLO_LAB", connectionOf(database, "lab_reader").c_str(), 1), 0);
    const cli::CliRun fromEnvironment = run({"lab", "pull", (scratch / "p.xml").string()});
    const cli::CliRun fromOption = run(
        {"lab", "pull", (scratch / "q.xml").string(), "--lab", connectionOf("nope", "lab_reader")});
    // Cleared straight after the two runs, so later tests in the process do not pick up the
    // variable.
    unsetenv("VARNELLO_LAB");
    EXPECT_EQ(fromEnvironment.code, 0) << fromEnvironment.err;
    EXPECT_EQ(fromOption.code, 1);
    EXPECT_TRUE(contains(fromOption.err, "database \"nope\" does not exist"));
}

TEST_F(LabCommand, ConnectionFailuresNameTheServerAndTheReason) {
    const std::string folder = clusterFolder();
    const struct {
        std::string connection;
        std::string expected;
    } cases[] = {
        {connectionOf(database, "lab_writer") + "x", "password authentication failed"},
        {"host=" + folder + " port=5432 dbname=nope user=lab_writer password=lab_writer-secret",
         "database \"nope\" does not exist"},
        {"host=" + (scratch / "nothing").string() + " dbname=gains user=lab_writer",
         "Could not connect to the lab database gains on " + (scratch / "nothing").string()},
        {"host=" + folder + " port=5432 dbname=" + database +
             " user=lab_writer passfile=" + (scratch / "no-passfile").string(),
         "asks for a password"},
        {"hostaddr=nonsense", "Could not connect to the lab database"},
    };
    for (const auto& c : cases) {
        const cli::CliRun r =
            run({"lab", "pull", (scratch / "p.xml").string(), "--lab", c.connection});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(contains(r.err, c.expected)) << c.connection << "\n" << r.err;
    }
    // None of the failed connections may leave the pulled file behind.
    EXPECT_FALSE(fs::exists(scratch / "p.xml"));
}

// What the tables' code page holds travels as data, never as SQL; what they cannot hold is
// refused as for files.
TEST_F(LabCommand, InstrumentIdsThatLookLikeSqlRoundTrip) {
    // Each id is merged as 9 records and then pulled alone, so 3 ids give the 27 records of the
    // full pull below.
    for (const std::string id : {"');DROP TABLE gain--", "O'Brien \\x $1;", "Zoë € ÿ"}) {
        const cli::CliRun merged = merge("gains.csv", "lab_writer", id);
        ASSERT_EQ(merged.code, 0) << id << "\n" << merged.err;
        const fs::path file = scratch / "one.xml";
        // Removed before each pull so that it reports 9 added, rather than comparing against the
        // previous id's file.
        fs::remove(file);
        ASSERT_EQ(pull(file, "lab_reader", {"--instrument", id}).out,
                  "9 records added, 0 updated, 0 unchanged.\n")
            << id;
        EXPECT_TRUE(contains(dump(file), id + ",2024-01-02T10:00:00.000,1,1.0001,2")) << dump(file);
    }
    EXPECT_EQ(pull(scratch / "all.xml", "lab_reader").out,
              "27 records added, 0 updated, 0 unchanged.\n");

    // These ids are refused before anything reaches the lab, and the error quotes the --instrument
    // value.
    for (const std::string id : {"x'); DROP TABLE gain; --", "日本"}) {
        const cli::CliRun refused = merge("gains.csv", "lab_writer", id);
        EXPECT_EQ(refused.code, 1);
        EXPECT_TRUE(contains(refused.err, "--instrument '" + id + "'")) << refused.err;
    }
    // The refused merges leave the 27 records as they were.
    EXPECT_EQ(pull(scratch / "all.xml", "lab_reader").out,
              "0 records added, 0 updated, 27 unchanged.\n");
}

}  // namespace
}  // namespace varnello::lab
