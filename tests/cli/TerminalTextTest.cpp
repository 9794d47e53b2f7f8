// varnello-cli reads and prints UTF-8: table values in the code page, typed arguments and
// messages that quote either show exactly their letters.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/CliTestSupport.h"
#include "support/ScratchFolder.h"
#include "support/WorkbookWriter.h"

namespace varnello::cli {
namespace {

namespace fs = std::filesystem;

// This is the expected output of each test; the inputs hold the same letters either in the table's
// single-byte form or as character references.
constexpr const char* kUtf8 = "\xC3\xA4\xE2\x82\xAC\xC2\xB5";  // "ä€µ"

// Writing in binary puts the bytes in the file exactly as given, with no newline translation.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class TerminalText : public testing::Test {
  protected:
    // Each test gets its own scratch folder under this name.
    testing_support::ScratchFolder scratch{"varnello-cli-text"};
};

TEST_F(TerminalText, DumpTablePrintsTableValuesAsUtf8) {
    // A value in the code page, written as one byte per character and as references.
    const fs::path file = scratch / "MassSpecs.xml";
    // MachineID holds the letters as raw code-page bytes and Machine holds them as numeric
    // character references, and both must print as kUtf8.
    writeText(file,
              "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA>"
              "<FIELDS><FIELD attrname=\"MachineID\" fieldtype=\"string\" WIDTH=\"3\"/>"
              "<FIELD attrname=\"Machine\" fieldtype=\"string\" WIDTH=\"20\"/></FIELDS>"
              "<PARAMS/></METADATA><ROWDATA>"
              "<ROW MachineID=\"\xE4\x80\xB5\" Machine=\"&#228;&#8364;&#181;\"/>"
              "</ROWDATA></DATAPACKET>");
    const CliRun r = run({"dump-table", file.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // dump-table prints the field names as a header, then one comma-separated line per row.
    EXPECT_EQ(r.out, std::string("MachineID,Machine\n") + kUtf8 + "," + kUtf8 + "\n");
}

TEST_F(TerminalText, AnErrorQuotingAFieldNameOfAFileIsUtf8) {
    const fs::path file = scratch / "Odd.xml";
    // The field's name is given by references, but the field has no fieldtype, so dump-table must
    // fail with exit code 1.
    writeText(file,
              "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA>"
              "<FIELDS><FIELD attrname=\"&#228;&#8364;&#181;\"/></FIELDS></METADATA>"
              "<ROWDATA></ROWDATA></DATAPACKET>");
    const CliRun r = run({"dump-table", file.string()});
    EXPECT_EQ(r.code, 1);
    // The message must quote the name in UTF-8, not as raw code-page bytes.
    EXPECT_NE(r.err.find(std::string("the FIELD '") + kUtf8 + "' has no fieldtype"),
              std::string::npos)
        << r.err;
}

TEST_F(TerminalText, ImportStoresTheTypedInstrumentInTheCodePage) {
    // Writer row 1 is sheet row 2: date serial 39448 goes in column A and gain 0.97 in column C.
    xls::WorkbookStreamWriter writer;
    writer.addSheet("Gains");
    writer.number(1, 0, 39448);
    writer.number(1, 2, 0.97);
    const std::vector<uint8_t> book = xls::compoundFile(writer.stream());
    const fs::path workbook = scratch / "gains.xls";
    std::ofstream(workbook, std::ios::binary)
        .write(reinterpret_cast<const char*>(book.data()),
               static_cast<std::streamsize>(book.size()));
    const fs::path definitions = scratch / "LogDetails.xml";
    // One definition maps column C, number 3, to amplifier 1.
    writeText(definitions,
              "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA>"
              "<FIELDS><FIELD attrname=\"SoftwareID\" fieldtype=\"string\" WIDTH=\"20\"/>"
              "<FIELD attrname=\"ColumnLetter\" fieldtype=\"string\" WIDTH=\"20\"/>"
              "<FIELD attrname=\"ColumnNumber\" fieldtype=\"i4\"/>"
              "<FIELD attrname=\"AmplifierNumber\" fieldtype=\"i4\"/></FIELDS><PARAMS/></METADATA>"
              "<ROWDATA><ROW SoftwareID=\"Triton\" ColumnLetter=\"C\" ColumnNumber=\"3\" "
              "AmplifierNumber=\"1\"/></ROWDATA></DATAPACKET>");
    const fs::path out = scratch / "GainData.xml";
    // The instrument is typed in UTF-8, and --from 2 --to 2 imports only the sheet row that writer
    // row 1 filled.
    const CliRun r = run({"import", workbook.string(), "--instrument", kUtf8, "--from", "2", "--to",
                          "2", "--definitions", definitions.string(), "--out", out.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const CliRun dump = run({"dump-table", out.string()});
    // Dumping the written table reads the stored instrument back as kUtf8, serial 39448 prints as
    // 2008-01-01, and iRow records sheet row 2.
    EXPECT_EQ(dump.out, std::string("MachineID,GainDateTime,Amplifier,GainValue,iRow\n") + kUtf8 +
                            ",2008-01-01T00:00:00.000,1,0.97,2\n");
}

}  // namespace
}  // namespace varnello::cli
