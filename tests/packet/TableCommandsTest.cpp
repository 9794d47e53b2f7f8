/*
 * Runs the dump-table and convert-table commands through run on files in a scratch folder of each
 * test's own, and checks their output and exit codes. SetUp gives every test a fresh copy of the
 * indented GainData sample, named GainData.xml.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "PacketTestSupport.h"
#include "cli/CliTestSupport.h"

namespace varnello::cli {
namespace {

using packet_testing::BinaryPacketBuilder;
using packet_testing::readFile;
using packet_testing::testData;
using packet_testing::writeFile;

class TableCommands : public packet_testing::TempFolder {
  protected:
    void SetUp() override {
        gain = (folder / "GainData.xml").string();
        writeFile(gain, testData("GainData.indented.xml"));
    }
    std::string gain;
};

TEST_F(TableCommands, DumpTablePrintsRecordsVersionsOrTheLog) {
    // After the header comes one CSV line per record; null fields stay empty and date-times show
    // as ISO text with milliseconds.
    EXPECT_EQ(run({"dump-table", gain}).out,
              "MachineID,GainDateTime,Amplifier,GainValue,iRow\n"
              "TRI,2002-02-19T00:00:00.000,1,0.973619,2\n"
              "N\xC3\x89P,2002-02-20T22:32:46.000,2,1.005016,3\n"
              "Caf\xC3\xA9,,3,,\n");
    // --versions puts the version number and the row state in front of each line.
    const CliRun versions = run({"dump-table", "--versions", gain});
    EXPECT_EQ(versions.out.substr(0, versions.out.find('\n')),
              "#,RowState,MachineID,GainDateTime,Amplifier,GainValue,iRow");
    EXPECT_NE(versions.out.find("\n3,4,Caf\xC3\xA9,,3,,\n"), std::string::npos);
    // --log prints one line per change-log entry, and options are read after the file name as well
    // as before it.
    EXPECT_EQ(run({"dump-table", gain, "--log"}).out, "1,0,4\n2,0,4\n3,0,4\n");
}

TEST_F(TableCommands, ConvertTableWritesTheExactXmlOfBinaryAndXmlFiles) {
    using B = BinaryPacketBuilder;
    const std::string bin = (folder / "m.bin").string();
    // The two string fields get widths 3 and 20, and the output must match InstrumentsSeeded.xml
    // byte for byte.
    writeFile(bin, B().field("MachineID", B::kString, 1, 3)
                       .field("Machine", B::kString, 1, 20)
                       .changeLog({1, 0, 4, 2, 0, 4})
                       .record(4, {std::string("TRI"), std::string("Triton")})
                       .record(4, {std::string("NEP"), std::string("Neptune")})
                       .build());
    const std::string out = (folder / "out.xml").string();
    EXPECT_EQ(run({"convert-table", bin, out}).code, 0);
    EXPECT_EQ(readFile(out), testData("InstrumentsSeeded.xml"));

    EXPECT_EQ(run({"convert-table", gain, out}).code, 0);
    // Converting XML to XML keeps the records: dumping the copy gives the same text as dumping the
    // source.
    EXPECT_EQ(run({"dump-table", out}).out, run({"dump-table", gain}).out);
}

TEST_F(TableCommands, AnUnreadableFileIsAnErrorWithExitCode1) {
    const std::string missing = (folder / "none.xml").string();
    const CliRun r = run({"dump-table", missing});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Cannot open file " + missing + ": No such file or directory\n");
    // An output path in a missing folder also exits with 1, while a missing argument exits with 2.
    EXPECT_EQ(run({"convert-table", gain, (folder / "no" / "x.xml").string()}).code, 1);
    EXPECT_EQ(run({"dump-table"}).code, 2);
}

}  // namespace
}  // namespace varnello::cli
