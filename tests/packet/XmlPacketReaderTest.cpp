/*
 * Tests readXmlPacket, mostly by writing the resulting RecordStore back out and comparing the
 * text, and otherwise by checking error messages. rewritten writes the store's current versions
 * with a '.' separator, so two inputs read alike exactly when their rewrites match. errorOf
 * returns the reader's Error message or "no error". packet wraps field and row text in a minimal
 * DATAPACKET with empty PARAMS and an optional head. The cases cover layout tolerance, the UTF-8
 * declaration, lenient value parsing, the verbatim pass-through of other field types, and error
 * messages with their positions and UTF-8 quoting.
 */
#include "datastore/packet/XmlPacketReader.h"

#include <gtest/gtest.h>

#include "PacketTestSupport.h"
#include "common/DateTimeValue.h"
#include "common/Error.h"
#include "datastore/packet/DataPacket.h"
#include "datastore/packet/XmlPacketWriter.h"

namespace varnello {
namespace {

using packet_testing::testData;

std::string rewritten(const RecordStore& store) {
    StringSink sink;
    // currentVersions(store) selects the versions to write, so the output reflects the store as
    // read.
    writeXmlPacket(store, currentVersions(store), sink, '.');
    return sink.text;
}

std::string errorOf(std::string_view xml) {
    try {
        // "F.xml" is the name every message must begin with (checked in the damaged-file cases).
        readXmlPacket(xml, "F.xml");
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

// Wraps rows and fields into a packet.
std::string packet(std::string_view fields, std::string_view rows, std::string_view head = "") {
    // No XML declaration is added unless `head` supplies one. The writer always emits its own, so
    // comparisons against rewritten output prepend it.
    return std::string(head) + "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" +
           std::string(fields) + "</FIELDS><PARAMS/></METADATA><ROWDATA>" + std::string(rows) +
           "</ROWDATA></DATAPACKET>";
}

TEST(XmlPacketReader, LayoutAttributeOrderAndLetterCaseOfTypesDoNotMatter) {
    const RecordStore indented = readXmlPacket(testData("GainData.indented.xml"), "indented");
    const std::string oneLine =
        "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"MachineID\" fieldtype=\"string\" WIDTH=\"20\"/>"
        "<FIELD attrname=\"GainDateTime\" fieldtype=\"dateTime\"/>"
        "<FIELD attrname=\"Amplifier\" fieldtype=\"i4\"/>"
        "<FIELD attrname=\"GainValue\" fieldtype=\"r8\"/>"
        "<FIELD attrname=\"iRow\" fieldtype=\"i4\"/></FIELDS>"
        "<PARAMS CHANGE_LOG=\"1 0 4 2 0 4 3 0 4\"/></METADATA><ROWDATA>"
        "<ROW RowState=\"4\" MachineID=\"TRI\" GainDateTime=\"20020219\" Amplifier=\"1\" "
        "GainValue=\"0.973619\" iRow=\"2\"/>"
        "<ROW RowState=\"4\" MachineID=\"N&#201;P\" GainDateTime=\"20020220T22:32:46000\" "
        "Amplifier=\"2\" GainValue=\"1.005016\" iRow=\"3\"/>"
        "<ROW RowState=\"4\" MachineID=\"Caf&#233;\" Amplifier=\"3\"/></ROWDATA></DATAPACKET>";
    // The indented file and its one-line form read alike, and the one-line form survives its own
    // read and write unchanged.
    EXPECT_EQ(rewritten(indented), oneLine);
    EXPECT_EQ(rewritten(readXmlPacket(oneLine, "one line")), oneLine);
}

TEST(XmlPacketReader, Utf8ModeDecodesCharactersToOneByteEach) {
    const std::string fields = R"(<FIELD attrname="M" fieldtype="string" WIDTH="20"/>)";
    // Mixes raw multibyte sequences with decimal and hexadecimal character references in one
    // value.
    const std::string rows = "<ROW M=\"Caf\xC3\xA9 \xE2\x82\xAC &#8364;&#x263A;\"/>";
    const RecordStore utf8 =
        readXmlPacket(packet(fields, rows, "<?xml version=\"1.0\" encoding=\"utf-8\"?>"), "f");
    // With the utf-8 declaration, each multibyte sequence and each reference becomes a single
    // byte, and the last reference becomes '?'.
    EXPECT_EQ(utf8.layout().getString(utf8.record(0), 0), "Caf\xE9 \x80 \x80?");

    const RecordStore plain = readXmlPacket(packet(fields, rows), "f");
    // References are decoded the same way in both modes; only the raw bytes differ between them.
    EXPECT_EQ(plain.layout().getString(plain.record(0), 0), "Caf\xC3\xA9 \xE2\x82\xAC \x80?")
        << "without the declaration, bytes stay as they are";
}

TEST(XmlPacketReader, FieldsRowsAndValuesFollowTheFileLeniently) {
    const std::string xml =
        packet(R"(<FIELD tagname="a" fieldname="Alpha" fieldtype="String"/>)"
               R"(<FIELD attrname="n" fieldtype="i4"/><FIELD attrname="d" fieldtype="dateTime"/>)",
               R"(<ROW a="x" n="12abc" d="2002-02-20" other="ignored"/><!-- c --><NOTAROW n="1"/>)"
               R"(<ROWX n="x5"><nested a="1"/></ROWX><ROW a="&unknown; &amp" d="20021320"/>)" +
                   std::string("<ROW a=\"") + std::string(300, 'w') + "\"/>");
    // Row attribute "a" reaches the field through tagname, while fieldname gives it the name
    // Alpha.
    const RecordStore store = readXmlPacket(xml, "f");
    ASSERT_EQ(store.fields().size(), 3u);
    EXPECT_EQ(store.fields()[0].name, "Alpha");
    // With no WIDTH the string field's size is taken from its values, so the 300-character value
    // fits whole.
    EXPECT_GE(store.fields()[0].size, 300) << "a String without WIDTH holds its longest value";
    // Four versions: the three ROW elements and the ROWX element, whose nested child is skipped.
    // The comment and NOTAROW add none.
    ASSERT_EQ(store.versionCount(), 4u);
    const RecordLayout& l = store.layout();
    EXPECT_EQ(l.getString(store.record(0), 0), "x");
    // Leading digits are kept and the rest ignored, so "12abc" reads as 12.
    EXPECT_EQ(l.getInteger(store.record(0), 1), 12);
    // A date with dashes is accepted as well.
    EXPECT_EQ(l.getMilliseconds(store.record(0), 2), toMilliseconds(encodeDate(2002, 2, 20)));
    EXPECT_TRUE(l.isNull(store.record(1), 0)) << "a missing attribute is null";
    EXPECT_TRUE(l.isNull(store.record(1), 1)) << "a letter before the digits is null";
    // An unknown entity and an unterminated &amp are kept as literal text.
    EXPECT_EQ(l.getString(store.record(2), 0), "&unknown; &amp");
    EXPECT_TRUE(l.isNull(store.record(2), 2)) << "month 13 is null";
    EXPECT_EQ(l.getString(store.record(3), 0), std::string(300, 'w'));
}

TEST(XmlPacketReader, FieldsOfOtherTypesAreCarriedAlongAsTheFilesText) {
    struct Case {
        const char* field;  // the attributes after attrname
        const char* value;
    } cases[] = {
        {R"(fieldtype="boolean")", "TRUE"},
        {R"(fieldtype="BOOLEAN")", "false"},
        {R"(fieldtype="i1")", "-128"},
        {R"(fieldtype="i2")", "-12"},
        {R"(fieldtype="i8")", "9007199254740993"},
        {R"(fieldtype="ui1")", "255"},
        {R"(fieldtype="ui2")", "65535"},
        {R"(fieldtype="ui4")", "4000000000"},
        {R"(fieldtype="ui8")", "18446744073709551615"},
        {R"(fieldtype="r4")", "1.5e-3"},
        {R"(fieldtype="fixed" DECIMALS="4" WIDTH="19")", "12.3400"},
        {R"(fieldtype="date")", "20020220"},
        {R"(fieldtype="time")", "22:32:46000"},
        {R"(fieldtype="string.uni" WIDTH="40")", "Caf&#233; &amp; &#8364;"},
        {R"(fieldtype="bin.hex" SUBTYPE="Binary" WIDTH="8")", "3q2+7w=="},
        {R"(fieldtype="bin.hex" SUBTYPE="Text")", ""},
    };
    for (const Case& c : cases) {
        const std::string xml =
            packet(std::string(R"(<FIELD attrname="n" fieldtype="i4"/><FIELD attrname="x" )") +
                       c.field + "/>",
                   std::string(R"(<ROW n="1" x=")") + c.value + R"("/><ROW n="2"/>)");
        // Output must equal the input behind the writer's declaration. Values and the extra field
        // attributes (DECIMALS, SUBTYPE, WIDTH) are kept as text, and the second row's missing x
        // stays missing.
        const RecordStore store = readXmlPacket(xml, "f");
        EXPECT_EQ(rewritten(store), "<?xml version=\"1.0\" standalone=\"yes\"?>  " + xml)
            << c.field;
    }

    // The value is in single quotes and contains a double quote, so the writer must turn the quote
    // into an entity when it writes double-quoted attributes.
    const RecordStore utf8 = readXmlPacket(
        packet(R"(<FIELD attrname="x" fieldtype="string.uni" WIDTH="9"/>)",
               "<ROW x='\xE2\x82\xAC\"'/>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
        "f");
    EXPECT_NE(rewritten(utf8).find(R"(<ROW x="&#8364;&quot;"/>)"), std::string::npos)
        << "characters beyond ASCII and quotes are written as references";
}

TEST(XmlPacketReader, DamagedFilesAreNotDataPackets) {
    const std::string field = R"(<FIELD attrname="a" fieldtype="i4"/>)";
    struct Case {
        const char* fault;
        std::string xml;
        const char* message;
    } cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF<DATAPACKET/>", "does not begin with '<'"},
        {"other root", "<?xml version=\"1.0\"?><TABLE/>", "the first element is 'TABLE'"},
        {"no field list", "<DATAPACKET></DATAPACKET>", "no field list"},
        {"no fieldtype", packet(R"(<FIELD attrname="a"/>)", ""), "'a' has no fieldtype"},
        {"unknown type", packet(R"(<FIELD attrname="a" fieldtype="r16"/>)", ""), "the type 'r16'"},
        {"no name", packet(R"(<FIELD fieldtype="i4"/>)", ""), "neither attrname nor tagname"},
        {"open value", packet(field, "<ROW a=\"1/></ROWDATA></DATAPACKET>"), "is not closed"},
        {"wrong end tag", packet(field, "<ROW a=\"1\"></ROWX>"), "found the end of 'ROWX'"},
        {"truncated", packet(field, "").substr(0, 50), "the file ends inside"},
        {"text after the root", packet(field, "") + "x", "more after the end of DATAPACKET"},
        {"rows before fields", "<DATAPACKET><ROWDATA/><METADATA/></DATAPACKET>",
         "ROWDATA comes before the field list"},
        {"bad row state", packet(field, R"(<ROW RowState="four"/>)"), "RowState 'four'"},
        {"bad change log",
         "<DATAPACKET><METADATA><FIELDS/><PARAMS CHANGE_LOG=\"1 0 x\"/></METADATA></DATAPACKET>",
         "CHANGE_LOG holds 'x'"},
    };
    for (const Case& c : cases) {
        const std::string message = errorOf(c.xml);
        // rfind with start position 0 only matches at the start, so this checks that the message
        // begins with the prefix.
        EXPECT_EQ(message.rfind("F.xml is not a valid data packet: ", 0), 0u) << c.fault;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.fault << ": " << message;
    }
    // The third line is 31 characters long, so column 32 is the position just past its end, where
    // the text stops.
    EXPECT_NE(errorOf("<DATAPACKET>\n <METADATA>\n  <FIELDS><FIELD attrname=\"a\"/>")
                  .find("(line 3, column 32)"),
              std::string::npos);
}

TEST(XmlPacketReader, MessagesQuoteTheFilesTextAsUtf8) {
    // "Ä" is the byte C4 in a file of the tables' code page and C3 84 in a UTF-8 file.
    const std::string utf8Head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // 39 characters of name. The last case expects the quote cut after them with "..." rather than
    // splitting the two-byte character that follows.
    const std::string longName(39, 'x');
    struct Case {
        const char* file;
        std::string xml;
        std::string message;
    } cases[] = {
        {"code page", "<D\xC4TA/>", "the first element is 'D\xC3\x84TA'"},
        {"UTF-8", utf8Head + "<D\xC3\x84TA/>", "the first element is 'D\xC3\x84TA'"},
        {"code page", packet("<FIELD attrname=\"\xC4\"/>", ""), "'\xC3\x84' has no fieldtype"},
        {"UTF-8", packet("<FIELD attrname=\"\xC3\x84\"/>", "", utf8Head),
         "'\xC3\x84' has no fieldtype"},
        {"reference", packet("<FIELD attrname=\"&#196;\"/>", ""), "'\xC3\x84' has no fieldtype"},
        {"UTF-8, cut before a character", utf8Head + "<" + longName + "\xC3\x84/>",
         "the first element is '" + longName + "...'"},
    };
    for (const Case& c : cases) {
        const std::string message = errorOf(c.xml);
        // Only part of each message is checked, because the rest also carries the position.
        EXPECT_NE(message.find(c.message), std::string::npos) << c.file << ": " << message;
    }
}

}  // namespace
}  // namespace varnello
