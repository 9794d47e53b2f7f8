/*
 * Tests writeXmlPacket through exact text matches and through reading its output back with
 * readXmlPacket. The GainFile fixture starts each test with a table over the built-in gain data.
 * importRows replaces that content with appended records, each posted insert carrying row state 4
 * and one change-log entry. Cases cover the insert, edit and delete logs and row states, writing
 * without a log, large tables, escaping of every byte value, float precision and the decimal
 * separator.
 */
#include "datastore/packet/XmlPacketWriter.h"

#include <gtest/gtest.h>

#include "PacketTestSupport.h"
#include "common/DateTimeValue.h"
#include "datastore/BuiltinContents.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/packet/XmlPacketReader.h"

namespace varnello {
namespace {

using packet_testing::testData;

// Column indexes of gainDataFields in the order they are written: MachineID, GainDateTime,
// Amplifier, GainValue, iRow.
constexpr size_t kMachine = 0, kTime = 1, kAmp = 2, kGain = 3, kRow = 4;

std::string xmlOf(const Table& table, char separator = '.') {
    StringSink sink;
    writeXmlPacket(table, sink, separator);
    return sink.text;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Searching on from one past each hit counts overlapping occurrences too.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Reads a written packet back into a table of the same kind.
void reload(Table& table, const std::string& xml) {
    // Replaces the table's contents with what was read, so a second write can be compared with the
    // first.
    table.assign(readXmlPacket(xml, "test.xml"));
}

class GainFile : public testing::Test {
  protected:
    // An import of `readings` spreadsheet rows with 10 amplifiers: records with row state 4.
    void importRows(int readings) {
        // The built-in rows are removed first, so only the imported records are written.
        table.emptyTable();
        for (int r = 0; r < readings; ++r) {
            for (int a = 1; a <= 10; ++a) {
                table.append();
                table.setString(kMachine, "TRI");
                // 22:32:46 plus r seconds, as a fraction of a day. For r = 0 it is written as
                // 20020220T22:32:46000.
                table.setDateTime(
                    kTime, encodeDate(2002, 2, 20) + (22 * 3600 + 32 * 60 + 46 + r) / 86400.0);
                table.setInteger(kAmp, a);
                // Amplifier 1 gives 0.973619 + 0.001 = 0.974619, as the expected row shows.
                table.setFloat(kGain, 0.973619 + a * 0.001);
                table.setInteger(kRow, r + 3);
                table.post();
            }
        }
    }
    Table table{"cdsGainData", gainDataFields()};
    void SetUp() override { table.assign(builtinGainData()); }
};

TEST(XmlPacketWriter, SeededInstrumentTableIsWrittenByteForByte) {
    Table table("cdsMassSpecs", massSpecsFields());
    table.assign(builtinMassSpecs());
    for (auto [id, name] : {std::pair{"TRI", "Triton"}, {"NEP", "Neptune"}}) {
        table.append();
        table.setString(0, id);
        table.setString(1, name);
        table.post();
    }
    EXPECT_EQ(xmlOf(table), testData("InstrumentsSeeded.xml"));
}

TEST_F(GainFile, AnImportOfRRowsWrites10RRowsAndTheirInsertLog) {
    importRows(3);
    const std::string xml = xmlOf(table);
    // Both counts are 30, so every written row carries RowState 4.
    EXPECT_EQ(count(xml, "<ROW RowState=\"4\" "), 30u);
    EXPECT_EQ(count(xml, "<ROW "), 30u);
    std::string log;
    // Builds "1 0 4 2 0 4 ... 30 0 4", one "r 0 4" entry per inserted version.
    for (int r = 1; r <= 30; ++r)
        log += (r > 1 ? " " : "") + std::to_string(r) + " 0 4";
    EXPECT_NE(xml.find("<PARAMS CHANGE_LOG=\"" + log + "\"/>"), std::string::npos);
    EXPECT_NE(
        xml.find("<ROW RowState=\"4\" MachineID=\"TRI\" GainDateTime=\"20020220T22:32:46000\" "
                 "Amplifier=\"1\" GainValue=\"0.974619\" iRow=\"3\"/>"),
        std::string::npos);
}

TEST_F(GainFile, AnEditedRecordKeepsItsOldVersionAndAppendsTheNewOne) {
    importRows(1);
    reload(table, xmlOf(table));  // n = 10 records, all with row state 4
    // Positions count from 0, so 3 is the fourth record.
    table.moveTo(3);              // record k = 4
    table.edit();
    table.setFloat(kGain, 1.5);
    table.post();

    const std::string xml = xmlOf(table);
    // 11 rows: the 10 originals plus the edited record's new version.
    EXPECT_EQ(count(xml, "<ROW "), 11u);
    // Starting each search one past the previous hit steps through the ROW tags, and the value
    // left after four steps is the fourth tag.
    const size_t fourth = [&] {
        size_t at = 0;
        for (int i = 0; i < 4; ++i)
            at = xml.find("<ROW ", at + 1);
        return at;
    }();
    const std::string oldVersion = "<ROW RowState=\"5\" ";
    // The fourth record's old version is kept in place, its row state changed from 4 to 5.
    EXPECT_EQ(xml.compare(fourth, oldVersion.size(), oldVersion), 0);
    EXPECT_NE(xml.find("<ROW RowState=\"12\" MachineID=\"TRI\""), std::string::npos);
    // The new version, state 12, comes after every original, so it is appended at the end.
    EXPECT_GT(xml.find("RowState=\"12\""), xml.rfind("RowState=\"4\""));
    // The log gains the entry "11 4 8" after the tenth insert, naming the new eleventh version and
    // record 4.
    EXPECT_NE(xml.find(" 10 0 4 11 4 8\"/>"), std::string::npos);
}

TEST_F(GainFile, ADeletedRecordIsKeptWithItsRowStateAndHiddenAfterReloading) {
    importRows(1);
    table.moveTo(5);
    table.deleteRecord();
    const std::string xml = xmlOf(table);
    // Deleting keeps all 10 rows, and the deleted one is written with RowState 6.
    EXPECT_EQ(count(xml, "<ROW "), 10u);
    EXPECT_EQ(count(xml, "RowState=\"6\""), 1u);

    reload(table, xml);
    // After reloading, the deleted record is hidden from navigation but is still a stored version.
    EXPECT_EQ(table.recordCount(), 9u);
    EXPECT_EQ(table.store().versionCount(), 10u);
    EXPECT_EQ(xmlOf(table), xml) << "versions, row states and log survive the round trip";
}

TEST_F(GainFile, AnEmptyLogWritesOnlyCurrentRecordsWithoutRowState) {
    RecordStore store(gainDataFields());
    // Version v gets Amplifier v + 1. Version 1, with state 1, is left out of the output, leaving
    // Amplifier 1 and 3.
    for (uint8_t state : {0, 1, 0}) {  // the superseded version is not written
        const uint32_t v = store.addVersion(state);
        store.layout().setInteger(store.record(v), kAmp, static_cast<int32_t>(v) + 1);
    }
    table.assign(std::move(store));
    EXPECT_EQ(xmlOf(table),
              "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA>"
              "<FIELDS><FIELD attrname=\"MachineID\" fieldtype=\"string\" WIDTH=\"20\"/>"
              "<FIELD attrname=\"GainDateTime\" fieldtype=\"dateTime\"/>"
              "<FIELD attrname=\"Amplifier\" fieldtype=\"i4\"/>"
              "<FIELD attrname=\"GainValue\" fieldtype=\"r8\"/>"
              "<FIELD attrname=\"iRow\" fieldtype=\"i4\"/></FIELDS><PARAMS/></METADATA>"
              "<ROWDATA><ROW Amplifier=\"1\"/><ROW Amplifier=\"3\"/></ROWDATA></DATAPACKET>");
    table.emptyTable();
    // An emptied table still writes empty PARAMS and an empty ROWDATA.
    EXPECT_NE(xmlOf(table).find("<PARAMS/></METADATA><ROWDATA></ROWDATA>"), std::string::npos);
}

TEST_F(GainFile, UnchangedVersionsBesideALogHaveNoRowState) {
    RecordStore store(gainDataFields());
    for (int32_t amplifier : {1, 2})
        store.layout().setInteger(store.record(store.addVersion(0)), kAmp, amplifier);
    table.assign(std::move(store));
    table.append();
    table.setInteger(kAmp, 3);
    table.post();
    // Only the appended record is logged, as version 3 with "3 0 4". The two state-0 versions
    // beside it are written without a RowState.
    EXPECT_NE(xmlOf(table).find("<PARAMS CHANGE_LOG=\"3 0 4\"/></METADATA><ROWDATA>"
                                "<ROW Amplifier=\"1\"/><ROW Amplifier=\"2\"/>"
                                "<ROW RowState=\"4\" Amplifier=\"3\"/></ROWDATA>"),
              std::string::npos)
        << xmlOf(table);
}

TEST_F(GainFile, ALargeTableReadsBackAsItWasWritten) {
    // More records than one chunk of the record store holds, and more bytes than the writer
    // buffers at once.
    table.emptyTable();
    constexpr int kCount = 9000;
    for (int i = 0; i < kCount; ++i) {
        table.append();
        // The string's length cycles from 0 to 20, within the width of 20, and its letter cycles A
        // to Z, so every 21st value is empty.
        table.setString(kMachine,
                        std::string(static_cast<size_t>(i % 21), static_cast<char>('A' + i % 26)));
        // Times advance one minute per record.
        table.setDateTime(kTime, encodeDate(2002, 2, 19) + i / 1440.0);
        table.setInteger(kAmp, i);
        // Every seventh record leaves GainValue null.
        if (i % 7 != 0) table.setFloat(kGain, (970000 + i) / 1e6);
        table.setInteger(kRow, -i);
        table.post();
    }
    table.moveTo(4500);
    table.deleteRecord();
    const std::string xml = xmlOf(table);
    // More than 512 KiB of text.
    ASSERT_GT(xml.size(), size_t{1} << 19);

    Table copy("cdsGainData", gainDataFields());
    reload(copy, xml);
    ASSERT_EQ(copy.store().versionCount(), table.store().versionCount());
    EXPECT_EQ(copy.store().changeLog(), table.store().changeLog());
    ASSERT_EQ(copy.recordCount(), table.recordCount());
    for (table.first(), copy.first(); !table.eof(); table.next(), copy.next()) {
        for (size_t f = 0; f < table.fields().size(); ++f) {
            // Nulls must stay distinct from values that read back as empty text.
            ASSERT_EQ(copy.isNull(f), table.isNull(f)) << table.position() << " " << f;
            ASSERT_EQ(copy.asString(f), table.asString(f)) << table.position() << " " << f;
        }
    }
    // A second write of the reloaded copy must reproduce the first exactly.
    EXPECT_EQ(xmlOf(copy), xml);
}

TEST(XmlPacketWriter, TextIsEscapedAndReadsBackUnchanged) {
    struct Case {
        std::string value;
        std::string written;
    } cases[] = {
        {"A&B <1>", "A&amp;B &lt;1&gt;"},
        {"Caf\xE9", "Caf&#233;"},
        {"\"q\" 'a'", "&quot;q&quot; &apos;a&apos;"},
        {"a\r\n\tb\\c", "a&#013;&#010;&#009;b&#092;c"},
        {"\x80\xFF", "&#128;&#255;"},
    };
    for (const Case& c : cases) {
        Table table("cdsMassSpecs", massSpecsFields());
        table.assign(builtinMassSpecs());
        table.append();
        table.setString(1, c.value);
        table.post();
        const std::string xml = xmlOf(table);
        EXPECT_NE(xml.find(" Machine=\"" + c.written + "\"/>"), std::string::npos) << xml;
        reload(table, xml);
        EXPECT_EQ(table.asString(1), c.value);
    }
}

TEST(XmlPacketWriter, EveryByteOfAStringReadsBack) {
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    // Width 256 holds every byte value once.
    RecordStore store({{"Text", FieldType::String, 256, false, ""}});
    store.layout().setString(store.record(store.addVersion(0)), 0, all);
    Table table("t", {});
    table.assign(std::move(store));
    const std::string xml = xmlOf(table);
    for (char c : xml)
        EXPECT_LT(static_cast<unsigned char>(c), 128u) << "the document is 7-bit ASCII";
    reload(table, xml);
    EXPECT_EQ(table.asString(0), all);
}

TEST_F(GainFile, FloatsKeep16DigitsAndNullsStayNull) {
    table.emptyTable();
    table.append();
    // Seventeen significant digits go in, and the written text keeps 16, rounding to
    // 0.1234567890123457.
    table.setFloat(kGain, 0.12345678901234567);
    table.post();
    table.append();
    table.setInteger(kAmp, 2);  // GainValue left null
    table.post();
    const std::string xml = xmlOf(table);
    EXPECT_NE(xml.find("<ROW RowState=\"4\" GainValue=\"0.1234567890123457\"/>"),
              std::string::npos);
    EXPECT_NE(xml.find("<ROW RowState=\"4\" Amplifier=\"2\"/>"), std::string::npos);

    reload(table, xml);
    // The value reads back as the rounded 16-digit number, not the original.
    EXPECT_EQ(table.asFloat(kGain), 0.1234567890123457);
    table.next();
    EXPECT_TRUE(table.isNull(kGain));
}

TEST_F(GainFile, ACommaFileReadsBackUnderEitherLocale) {
    table.emptyTable();
    table.append();
    table.setFloat(kGain, 0.973619);
    table.post();
    // The comma separator appears in the written value.
    const std::string xml = xmlOf(table, ',');
    EXPECT_NE(xml.find("GainValue=\"0,973619\""), std::string::npos);
    reload(table, xml);
    // The reader accepts the comma without being told the separator and still yields 0.973619.
    EXPECT_EQ(table.asFloat(kGain), 0.973619) << "a comma file must not read back as 0";
}

}  // namespace
}  // namespace varnello
