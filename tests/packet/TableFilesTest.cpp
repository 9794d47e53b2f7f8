/*
 * Exercises TableFiles, the object a Table receives through setFile to read and write its packet
 * file, together with the atomic file replacement it relies on. Each test builds a fresh Table
 * over a schema's fields, points it at a file in the fixture's temporary folder, and then checks
 * the records, the error text and the files left on disk after a load, write, close or DataModule
 * lifetime. The failure paths either wrap the real sink in FailingSink or delete files inside
 * replaceFileAtomically's callback. They expect the old file to stay whole, and after a failed
 * write no temporary file may remain. Expected messages are compared as whole strings, so any
 * change in the wording of the reader or writer shows up here.
 */
#include "datastore/packet/TableFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "PacketTestSupport.h"
#include "common/AtomicFile.h"
#include "common/Error.h"
#include "datastore/DataModule.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/TableTestSupport.h"
#include "datastore/packet/DataPacket.h"
#include "datastore/packet/XmlPacketWriter.h"
#include "support/FileOpenCounter.h"

namespace varnello {
namespace {

using packet_testing::BinaryPacketBuilder;
using packet_testing::readFile;
using packet_testing::testData;
using packet_testing::writeFile;

using testing_support::errorOf;

// Passes bytes on until `limit` bytes went through, then fails like a full disk.
class FailingSink : public ByteSink {
  public:
    // left_ counts the bytes still allowed through. A limit of 0 makes the first non-empty write
    // throw before anything reaches the inner sink.
    FailingSink(ByteSink& inner, size_t limit) : inner_(inner), left_(limit) {}
    void write(std::string_view bytes) override {
        // A write larger than the remaining budget passes on only the part that fits, so the inner
        // sink ends up holding exactly `limit` bytes when the error is thrown. For example, with
        // limit 100, two writes of 60 bytes pass 60 and then 40, and the second one throws. A
        // write equal to the budget still succeeds and leaves left_ at 0.
        if (bytes.size() > left_) {
            inner_.write(bytes.substr(0, left_));
            throw Error("No space left on device");
        }
        inner_.write(bytes);
        left_ -= bytes.size();
    }

  private:
    // Held by reference, so the wrapped sink must outlive this object. In the tests it is the file
    // sink handed to the replaceFileAtomically callback, which encloses the FailingSink's whole
    // lifetime.
    ByteSink& inner_;
    size_t left_;
};

// The error the tests expect from any navigation on a table that a failed load has left inactive.
const char* kClosed = "Cannot perform this operation on a closed dataset";

// TempFolder supplies `folder`. One TableFiles per test serves every table the test creates,
// including the ones inside a DataModule.
class TableFilesTest : public packet_testing::TempFolder {
  protected:
    // Field 0 is MachineID in the instrument schema. Posting the appended record leaves the table
    // with one change, which is what makes a later close or load write it out.
    void appendInstrument(Table& table, const char* id) {
        table.append();
        table.setString(0, id);
        table.post();
    }
    TableFiles files;
};

// The table is bound to `own` but filled from `other`, then changed by one append. Loading `other`
// must first close the changed table, which saves it to `own`, and only then read `other` afresh.
TEST_F(TableFilesTest, LoadSavesAChangedTableFirstThenReadsTheFile) {
    const auto own = folder / "MassSpecs.xml";
    const auto other = folder / "other.xml";
    writeFile(other, testData("InstrumentsSeeded.xml"));
    Table table("cdsMassSpecs", massSpecsFields());
    table.setFile(own, &files);
    // Assigning the result of read fills the table with the two seeded records without binding it
    // to `other`, so its own file stays `own`.
    table.assign(files.read(other));
    appendInstrument(table, "XYZ");

    files.load(table, other);
    EXPECT_EQ(table.recordCount(), 2u);
    EXPECT_EQ(table.changesSinceOpen(), 0);
    ASSERT_TRUE(std::filesystem::exists(own)) << "the changed table was written as it closed";
    // Three versions in `own`: the two records read from `other` plus the appended one.
    EXPECT_EQ(files.read(own).versionCount(), 3u);
}

// A table loaded from its file and then loaded again: only a table that still holds what it read,
// from a file unchanged since, is reopened without reading the file; every other load reads
// what the file holds by then.
TEST_F(TableFilesTest, ASecondLoadReadsTheFileUnlessTableAndFileAreAsRead) {
    // The file is named kMassSpecsFile because the counter reports opens keyed by that file name
    // (see the check at the end of the loop).
    const auto path = folder / kMassSpecsFile;
    struct Case {
        const char* between;
        std::function<void(Table&)> act;
        std::vector<std::string> machineIds;  // after the second load, in table order
        // Only opens made by the second load count here, because the counter starts after the
        // first load and the action.
        int reads;                            // of the file by the second load
    };
    const std::vector<Case> cases = {
        {"nothing", [](Table&) {}, {"TRI", "NEP"}, 0},
        {"an edit started and left unchanged", [](Table& t) { t.edit(); }, {"TRI", "NEP"}, 0},
        {"the file replaced",
         [&](Table&) {
             // A separate table writes the replacement through the same TableFiles, so the file's
             // content changes behind the already loaded table.
             Table other("cdsMassSpecs", massSpecsFields());
             other.assign(RecordStore(massSpecsFields()));
             appendInstrument(other, "XYZ");
             files.write(other, path);
         },
         {"XYZ"},
         1},
        {"the table emptied", [](Table& t) { t.emptyTable(); }, {"TRI", "NEP"}, 1},
        // The changed table writes itself to its file as it closes, then reads it back.
        {"a changed edit pending",
         [](Table& t) {
             // The edit changes the first record's id to ABC. The expected order NEP, ABC shows
             // that after writing and re-reading, the edited record's new version comes after the
             // untouched one.
             t.edit();
             t.setString(0, "ABC");
         },
         {"NEP", "ABC"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.between);
        // The seeded file is restored for every case, because the "file replaced" and "changed
        // edit" cases overwrite it.
        writeFile(path, testData("InstrumentsSeeded.xml"));
        Table table("cdsMassSpecs", massSpecsFields());
        table.setFile(path, &files);
        files.load(table, path);
        c.act(table);

        // Created only after the setup so it sees just the second load. GTEST_SKIP returns from
        // the test body, so without notices the remaining cases are skipped too.
        testing_support::FileOpenCounter counter(folder);
        if (!counter.watching()) GTEST_SKIP() << "no file-system notices on this system";
        files.load(table, path);
        std::vector<std::string> ids;
        for (table.first(); !table.eof(); table.next())
            ids.push_back(table.asString(0));
        EXPECT_EQ(ids, c.machineIds);
        // Whatever happened in between, the second load always ends with no pending changes and
        // the table in Browse state.
        EXPECT_EQ(table.changesSinceOpen(), 0);
        EXPECT_EQ(table.state(), TableState::Browse);
        const auto& opens = counter.opens();
        // A file name missing from the map means the file was never opened, which counts as zero
        // reads.
        EXPECT_EQ(opens.contains(kMassSpecsFile) ? opens.at(kMassSpecsFile) : 0, c.reads);
    }
}

// Each case makes load fail in a different way. The table was made active by assign beforehand, so
// finding it inactive afterwards shows that the failure closed it rather than leaving the old
// records open.
TEST_F(TableFilesTest, AFailedLoadLeavesTheTableClosed) {
    // An empty file is reported as a missing data provider, prefixed with the table's name.
    writeFile(folder / "empty.xml", "");
    writeFile(folder / "gain.xml", testData("GainData.indented.xml"));
    // Declares MachineID as i4 while the schema expects a string, so the message names both types.
    writeFile(folder / "mistyped.xml",
              "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"MachineID\" fieldtype=\"i4\"/>"
              "<FIELD attrname=\"Machine\" fieldtype=\"string\" WIDTH=\"20\"/></FIELDS>"
              "</METADATA></DATAPACKET>");
    writeFile(folder / "boolean.xml",
              "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"MachineID\" fieldtype=\"boolean\"/>"
              "<FIELD attrname=\"Machine\" fieldtype=\"string\" WIDTH=\"20\"/></FIELDS>"
              "</METADATA></DATAPACKET>");
    writeFile(folder / "bad.xml", "<DATAPACKET>");
    struct Case {
        const char* file;
        std::string message;
    } cases[] = {
        {"empty.xml", "cdsMassSpecs: Missing data provider or data packet"},
        {"missing.xml", "Cannot open file " + (folder / "missing.xml").string()},
        {"gain.xml", "Field 'Machine' not found"},
        {"mistyped.xml", "Type mismatch for field 'MachineID', expecting: String actual: Integer"},
        {"boolean.xml", "Type mismatch for field 'MachineID', expecting: String actual: Boolean"},
        {"bad.xml", (folder / "bad.xml").string() +
                        " is not a valid data packet: the file ends inside the element "
                        "'DATAPACKET' (line 1, column 13)"},
    };
    for (const Case& c : cases) {
        Table table("cdsMassSpecs", massSpecsFields());
        table.assign(RecordStore(massSpecsFields()));
        EXPECT_EQ(errorOf([&] { files.load(table, folder / c.file); }), c.message);
        EXPECT_FALSE(table.active()) << c.file;
        // Navigation on the closed table must fail with kClosed rather than show stale records.
        EXPECT_EQ(errorOf([&] { table.first(); }), kClosed) << c.file;
    }
}

// An instrument file with the given fields and one row, as another program might write it.
std::string instrumentFile(std::string_view fields, std::string_view row) {
    // The same head the writer produces, including the two spaces after the XML declaration, so
    // that a rewritten file can be compared byte for byte.
    return "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA>"
           "<FIELDS>" +
           std::string(fields) + "</FIELDS><PARAMS/></METADATA><ROWDATA>" + std::string(row) +
           "</ROWDATA></DATAPACKET>";
}

TEST_F(TableFilesTest, TheTablesFieldsHoldWhateverTheFileDeclares) {
    // The schema's own two fields, with MachineID at width 3. Every rewritten file starts with
    // these no matter what the loaded file declared.
    const std::string declared =
        "<FIELD attrname=\"MachineID\" fieldtype=\"string\" WIDTH=\"3\"/>"
        "<FIELD attrname=\"Machine\" fieldtype=\"string\" WIDTH=\"20\"/>";
    // 21 characters, one more than Machine's schema width of 20. It is written back cut to its
    // first 20 characters, "Triton of the lab 3 ".
    const std::string twentyOne = "Triton of the lab 3 x";
    struct Case {
        const char* name;
        std::string fields;
        std::string row;
        // Fields the file declares beyond the schema's, in the order they are expected in the
        // output.
        std::string writtenFields;  // after the declared two
        std::string writtenRow;
    } cases[] = {
        {"wider id",
         R"(<FIELD attrname="MachineID" fieldtype="string" WIDTH="20"/>)"
         R"(<FIELD attrname="Machine" fieldtype="string" WIDTH="20"/>)",
         R"(<ROW MachineID="TRITON-2002-LAB-0001" Machine=")" + twentyOne + "\"/>", "",
         R"(<ROW MachineID="TRI" Machine="Triton of the lab 3 "/>)"},
        {"width 0",
         R"(<FIELD attrname="MachineID" fieldtype="string" WIDTH="0"/>)"
         R"(<FIELD attrname="Machine" fieldtype="string" WIDTH="0"/>)",
         R"(<ROW MachineID="NEP" Machine="Neptune"/>)", "",
         R"(<ROW MachineID="NEP" Machine="Neptune"/>)"},
        {"width not a number",
         R"(<FIELD attrname="MachineID" fieldtype="string" WIDTH="wide"/>)"
         R"(<FIELD attrname="Machine" fieldtype="string"/>)",
         R"(<ROW MachineID="NEPTUNE" Machine=")" + twentyOne + "\"/>", "",
         R"(<ROW MachineID="NEP" Machine="Triton of the lab 3 "/>)"},
        {"other order and letter case",
         R"(<FIELD attrname="machine" fieldtype="string" WIDTH="20"/>)"
         R"(<FIELD attrname="MACHINEID" fieldtype="STRING" WIDTH="3"/>)",
         R"(<ROW machine="Neptune" MACHINEID="NEP"/>)", "",
         R"(<ROW MachineID="NEP" Machine="Neptune"/>)"},
        {"extra fields come last",
         R"(<FIELD attrname="Site" fieldtype="string" WIDTH="8"/>)"
         R"(<FIELD attrname="Machine" fieldtype="string" WIDTH="20"/>)"
         R"(<FIELD attrname="Serial" fieldtype="i4"/>)"
         R"(<FIELD attrname="machineID" fieldtype="string" WIDTH="3"/>)",
         R"(<ROW Site="Bremen" Machine="Triton" Serial="42" machineID="TRI"/>)",
         R"(<FIELD attrname="Site" fieldtype="string" WIDTH="8"/>)"
         R"(<FIELD attrname="Serial" fieldtype="i4"/>)",
         R"(<ROW MachineID="TRI" Machine="Triton" Site="Bremen" Serial="42"/>)"},
    };
    // Every case reuses the same path, overwriting the previous case's file.
    for (const Case& c : cases) {
        const auto path = folder / "MassSpecs.xml";
        writeFile(path, instrumentFile(c.fields, c.row));
        Table table("cdsMassSpecs", massSpecsFields());
        table.setFile(path, &files);
        files.load(table, path);
        // MachineID always holds 3 characters after loading: the schema's width wins over the
        // file's 20, 0 or "wide", so TRITON-2002-LAB-0001 and NEPTUNE are cut to TRI and NEP.
        EXPECT_EQ(table.asString(table.fieldByName("MachineID")).size(), 3u) << c.name;
        table.writeToFile(path);
        // Field names are matched regardless of letter case and order. Extra fields follow the
        // schema's two in the file's order, and each row's attributes follow that same field
        // order.
        EXPECT_EQ(readFile(path), instrumentFile(declared + c.writtenFields, c.writtenRow))
            << c.name;
    }
}

TEST_F(TableFilesTest, BinaryPacketsLoadLikeXml) {
    using B = BinaryPacketBuilder;
    // The binary packet's change log {1, 0, 4} and record state 4 must come out as the XML
    // CHANGE_LOG "1 0 4" and RowState "4", the same as an XML file carrying them.
    writeFile(folder / "m.bin", B().field("MachineID", B::kString, 1, 3)
                                    .field("Machine", B::kString, 1, 20)
                                    .changeLog({1, 0, 4})
                                    .record(4, {std::string("TRI"), std::string("Triton")})
                                    .build());
    Table table("cdsMassSpecs", massSpecsFields());
    table.setFile(folder / "out.xml", &files);
    files.load(table, folder / "m.bin");
    table.writeToFile(folder / "out.xml");
    EXPECT_EQ(readFile(folder / "out.xml"),
              "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA>"
              "<FIELDS><FIELD attrname=\"MachineID\" fieldtype=\"string\" WIDTH=\"3\"/>"
              "<FIELD attrname=\"Machine\" fieldtype=\"string\" WIDTH=\"20\"/></FIELDS>"
              "<PARAMS CHANGE_LOG=\"1 0 4\"/></METADATA><ROWDATA>"
              "<ROW RowState=\"4\" MachineID=\"TRI\" Machine=\"Triton\"/></ROWDATA></DATAPACKET>");
}

// A file many times larger than the stretch the reader keeps in memory behind it: every
// record reads back, and a fault near its end is placed by the whole text before it.
TEST_F(TableFilesTest, ALargeFileReadsWholeAndAFaultAtItsEndIsPlacedExactly) {
    const auto path = folder / "GainData.xml";
    Table written("cdsGainData", gainDataFields());
    written.setFile(path, &files);
    written.assign(RecordStore(gainDataFields()));
    written.disableControls();
    // 60,000 rows gives a file far larger than the reader keeps behind its position, so reading
    // every row and placing a late fault both depend on the reader's streaming.
    constexpr int kRows = 60'000;  // about 8 MB of XML
    for (int r = 0; r < kRows; ++r) {
        written.append();
        written.setString(0, "TRI");
        written.setInteger(2, r);
        // The last row's value, 0.98 + 59,999e-7, must read back exactly equal, so the written
        // text has to keep enough digits for each double.
        written.setFloat(3, 0.98 + r * 1e-7);
        written.setInteger(4, r + 2);
        written.post();
    }
    written.writeToFile(path);

    Table table("cdsGainData", gainDataFields());
    files.load(table, path);
    // The loading table has no file set, so load is used here only as a reader of the given path.
    ASSERT_EQ(table.recordCount(), size_t{kRows});
    table.last();
    EXPECT_EQ(table.asInteger(2), kRows - 1);
    EXPECT_EQ(table.asFloat(3), 0.98 + (kRows - 1) * 1e-7);

    std::string text = readFile(path);
    // The last occurrence of "iRow" is an attribute of the last ROW, since the field list comes
    // earlier. The fault goes one character before it, onto the separating space.
    const size_t fault = text.rfind("iRow") - 1;
    text.insert(fault, "\n\n<");  // two lines down, a '<' inside the last ROW tag
    writeFile(path, text);
    EXPECT_EQ(errorOf([&] { files.load(table, path); }),
              path.string() +
                  " is not a valid data packet: unexpected character '<' in the tag 'ROW' "
                  "(line 3, column 1)");
}

TEST_F(TableFilesTest, AFailedWriteLeavesTheOldFileWhole) {
    const auto path = folder / "GainData.xml";
    writeFile(path, "old contents");
    Table table("cdsGainData", gainDataFields());
    table.assign(RecordStore(gainDataFields()));
    // Two thousand rows make the packet long enough that the last limit, one byte short of the
    // whole text, fails far into the output.
    for (int i = 0; i < 2000; ++i) {
        table.append();
        table.setInteger(2, i);
        table.post();
    }
    StringSink whole;
    // The full text, used to pick the last limit and to compare against the final successful
    // write.
    writeXmlPacket(table, whole, '.');
    // The limits fail before the first byte, early on, and one byte before the end, covering an
    // empty, a partial and a nearly complete temporary file.
    for (size_t limit : {size_t{0}, size_t{100}, whole.text.size() - 1}) {
        EXPECT_EQ(errorOf([&] {
                      replaceFileAtomically(path, [&](ByteSink& file) {
                          FailingSink failing(file, limit);
                          writeXmlPacket(table, failing, '.');
                      });
                  }),
                  "Cannot create file " + path.string());
        EXPECT_EQ(readFile(path), "old contents") << limit;
        // Only the old file may remain in the folder after each failure.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1)
            << "no temporary file is left behind";
    }
    files.write(table, path);
    // A successful write through TableFiles yields exactly the text writeXmlPacket produced with a
    // '.' separator.
    EXPECT_EQ(readFile(path), whole.text);
}

TEST_F(TableFilesTest, AFailedRenameFailsTheSaveAndLeavesTheOldFileWhole) {
    const auto path = folder / "GainData.xml";
    writeFile(path, "old contents");
    // The temporary file vanishes before it can be renamed over the old one.
    const auto removeTemporaryFiles = [&](ByteSink& sink) {
        sink.write("new contents");
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path() != path) std::filesystem::remove(entry.path());
        }
    };
    EXPECT_EQ(errorOf([&] { replaceFileAtomically(path, removeTemporaryFiles); }),
              "Cannot create file " + path.string());
    EXPECT_EQ(readFile(path), "old contents");
}

// A folder shared by a group (setgid, group-writable) gets new files that the group may
// replace too, whatever the writer's umask; elsewhere a new file follows the umask.
TEST_F(TableFilesTest, ANewFileInASharedFolderIsGroupWritable) {
    struct Case {
        mode_t folderMode;
        mode_t fileMode;
    };
    // Fixing the umask at 022 makes the expected file modes independent of the environment running
    // the tests.
    const mode_t oldMask = ::umask(022);
    for (const Case& c :
         {Case{0755, 0644}, Case{02775, 0664}, Case{02755, 0644}, Case{0775, 0644}}) {
        const auto shared = folder / "shared";
        std::filesystem::create_directory(shared);
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        replaceFileAtomically(shared / "GainData.xml", [](ByteSink& file) { file.write("x"); });
        struct stat written {};
        ASSERT_EQ(::stat((shared / "GainData.xml").c_str(), &written), 0);
        // Masking with 07777 drops the file-type bits and keeps the permission and special bits.
        EXPECT_EQ(written.st_mode & 07777, c.fileMode) << std::oct << c.folderMode;
        // Removing the folder lets create_directory make it new for the next mode.
        std::filesystem::remove_all(shared);
    }
    ::umask(oldMask);
}

TEST_F(TableFilesTest, AWriteIntoAMissingFolderCannotCreateTheFile) {
    Table table("cdsMassSpecs", massSpecsFields());
    const auto path = folder / "missing" / "MassSpecs.xml";
    table.setFile(path, &files);
    table.assign(RecordStore(massSpecsFields()));
    appendInstrument(table, "TRI");
    // Closing a changed table saves it, and with the parent folder missing the save fails as
    // "Cannot create file".
    EXPECT_EQ(errorOf([&] { table.close(); }), "Cannot create file " + path.string());
    EXPECT_TRUE(table.active()) << "the table keeps its changes for a later save";
}

TEST_F(TableFilesTest, TheDataModuleReadsAndWritesTheTablesFiles) {
    writeFile(folder / kMassSpecsFile, testData("InstrumentsSeeded.xml"));
    // The DataModule treats this empty file as absent. The gain table still holds 650 records, and
    // the file stays 0 bytes long because that unchanged table is never written.
    writeFile(folder / kGainDataFile, "");  // an empty file counts as missing at creation
    {
        DataModule dm(folder, &files, &files);
        EXPECT_EQ(dm.massSpecs.recordCount(), 2u);
        EXPECT_EQ(dm.gainData.recordCount(), 650u);
        appendInstrument(dm.massSpecs, "ABC");
        // closeTables is expected to return an empty result here, after saving the changed
        // instrument table.
        EXPECT_TRUE(dm.closeTables().empty());
    }
    Table table("cdsMassSpecs", massSpecsFields());
    files.load(table, folder / kMassSpecsFile);
    EXPECT_EQ(table.recordCount(), 3u);
    // No table changed the log details, so that file is never created.
    EXPECT_FALSE(std::filesystem::exists(folder / kLogDetailsFile))
        << "unchanged tables stay unwritten";
    EXPECT_EQ(std::filesystem::file_size(folder / kGainDataFile), 0u);

    // A present but unreadable file makes the DataModule constructor throw, and the message names
    // the file.
    writeFile(folder / kGainDataFile, "junk");
    EXPECT_NE(errorOf([&] {
                  DataModule dm(folder, &files, &files);
              }).find("GainData.xml is not a valid data packet"),
              std::string::npos);
}

TEST_F(TableFilesTest, TheServiceLogIsReadFromItsFileAndChangesAreWrittenBackOnClose) {
    const auto path = folder / kServiceLogFile;
    // Fields 0 to 4 are id, amplifier, time, kind and note, as they are read back below.
    const auto addEvent = [](Table& log, const char* id, int32_t amplifier, int64_t ms,
                             const char* kind) {
        log.append();
        log.setString(0, id);
        log.setInteger(1, amplifier);
        log.setDateTime(2, fromMilliseconds(ms));
        log.setString(3, kind);
        log.setString(4, "note");
        log.post();
    };
    {
        Table log("cdsServiceLog", serviceLogFields());
        log.setFile(path, &files);
        log.assign(RecordStore(serviceLogFields()));
        // 86,400,000 ms per day times 37,000 days. The second event is 10 days later.
        addEvent(log, "TRI", 0, 86'400'000LL * 37'000, "bake-out");
        // The service log file has to exist before the DataModule opens the folder.
        log.writeToFile(path);
    }
    {
        DataModule dm(folder, &files, &files);
        ASSERT_EQ(dm.serviceLog.recordCount(), 1u);
        dm.serviceLog.first();
        EXPECT_EQ(dm.serviceLog.asString(3), "bake-out");
        addEvent(dm.serviceLog, "TRI", 3, 86'400'000LL * 37'010, "resistor swap");
        EXPECT_TRUE(dm.closeTables().empty());
    }
    Table log("cdsServiceLog", serviceLogFields());
    files.load(log, path);
    ASSERT_EQ(log.recordCount(), 2u);
    log.last();
    EXPECT_EQ(log.asInteger(1), 3);
    // The event time must survive the round trip to the millisecond.
    EXPECT_EQ(log.asMilliseconds(2), 86'400'000LL * 37'010);
    EXPECT_EQ(log.asString(3), "resistor swap");
}

}  // namespace
}  // namespace varnello
