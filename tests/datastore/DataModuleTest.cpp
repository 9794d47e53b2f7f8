/*
 * Tests how DataModule loads and saves its five tables in a folder. At construction, each table is
 * read through the given reader when its file exists and is not empty, and otherwise takes its
 * builtin contents. The service log starts empty with a fixed list of fields. Tables changed since
 * opening are written through the writer when the module is destroyed or closeTables is called.
 * closeTables returns one message per failed write, in table order.
 */
#include "datastore/DataModule.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "datastore/BuiltinContents.h"
#include "datastore/TableReader.h"
#include "datastore/TableTestSupport.h"
#include "support/ScratchFolder.h"

namespace varnello {
namespace {

using testing_support::RecordingWriter;

// Serves the built-in instruments seeded with one record, for any file it is asked for.
class FakeReader : public TableReader {
  public:
    // Notes only the file name and ignores the fields asked for. Returns the empty builtin
    // instrument store with one new version whose field 0 is "NEP".
    RecordStore read(const std::filesystem::path& path, const FieldList&) override {
        reads.push_back(path.filename().string());
        RecordStore store = builtinMassSpecs();
        store.layout().setString(store.record(store.addVersion(0)), 0, "NEP");
        return store;
    }
    std::vector<std::string> reads;
};

class DataModuleTest : public testing::Test {
  protected:
    testing_support::ScratchFolder scratch{"varnello-dm"};
    const std::filesystem::path folder = scratch.path();
    RecordingWriter writer;
};

TEST_F(DataModuleTest, WithoutFilesEveryTableTakesItsBuiltinContents) {
    // A null reader is enough here, because no file exists and so nothing is read.
    DataModule dm(folder, nullptr, &writer);
    EXPECT_EQ(dm.logDetails.recordCount(), 10u);
    EXPECT_EQ(dm.gainData.recordCount(), 650u);
    EXPECT_EQ(dm.gainDataGraph.recordCount(), 65u);
    EXPECT_EQ(dm.massSpecs.recordCount(), 0u);
    EXPECT_EQ(dm.serviceLog.recordCount(), 0u);
    std::vector<std::string> serviceFields;
    for (const FieldDef& field : dm.serviceLog.fields())
        serviceFields.push_back(field.name);
    EXPECT_EQ(serviceFields, (std::vector<std::string>{"MachineID", "Amplifier", "EventDateTime",
                                                       "Kind", "Note"}));
    EXPECT_EQ(dm.serviceLog.filePath(), folder / kServiceLogFile);
    for (const Table* t :
         {&dm.logDetails, &dm.gainData, &dm.gainDataGraph, &dm.massSpecs, &dm.serviceLog}) {
        EXPECT_EQ(t->changesSinceOpen(), 0) << t->name();
    }
    EXPECT_TRUE(dm.closeTables().empty());
    EXPECT_TRUE(writer.writes.empty()) << "nothing changed, nothing written";
}

TEST_F(DataModuleTest, AFileWithContentsIsReadAndAnEmptyFileIsIgnored) {
    std::ofstream(folder / kMassSpecsFile) << "<x/>";
    { std::ofstream empty(folder / kGainDataFile); }  // length 0
    FakeReader reader;
    DataModule dm(folder, &reader, &writer);
    EXPECT_EQ(reader.reads, (std::vector<std::string>{kMassSpecsFile}));
    EXPECT_EQ(dm.massSpecs.recordCount(), 1u);
    EXPECT_EQ(dm.gainData.recordCount(), 650u);
}

TEST_F(DataModuleTest, DestroyingTheModuleSavesChangedTablesToTheirFiles) {
    {
        DataModule dm(folder, nullptr, &writer);
        // Editing and posting the first record changes only the log-details table. Leaving the
        // scope destroys the module, which writes that one table to its file.
        dm.logDetails.first();
        dm.logDetails.edit();
        dm.logDetails.setInteger(3, 42);
        dm.logDetails.post();
    }
    ASSERT_EQ(writer.writes.size(), 1u);
    EXPECT_EQ(writer.writes[0].table, "cdsLogDetails");
    EXPECT_EQ(writer.writes[0].path, folder / kLogDetailsFile);
}

TEST_F(DataModuleTest, CloseTablesReportsEveryTableThatCouldNotBeWritten) {
    DataModule dm(folder, nullptr, &writer);
    for (Table* t : {&dm.gainData, &dm.massSpecs}) {
        t->append();
        t->setString(0, "X");
        t->post();
    }
    // With every write failing, both changed tables come back in order, each with a message naming
    // its file path.
    writer.fail = true;
    const auto failures = dm.closeTables();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0], "Cannot create file " + (folder / kGainDataFile).string());
    EXPECT_EQ(failures[1], "Cannot create file " + (folder / kMassSpecsFile).string());
}

}  // namespace
}  // namespace varnello
