/*
 * Checks that readDataPacket turns packets made by BinaryPacketBuilder into a RecordStore,
 * covering field definitions, row states, the change log, nulls and date-times. A table's declared
 * fields take precedence over the widths the file gives. isBinaryPacket is tested on the leading
 * bytes alone. Damaged packets must throw an Error whose text names the file and what was wrong,
 * and errorOf reads each one as "G.bin" so the fault cases can compare messages.
 */
#include "datastore/packet/BinaryPacketReader.h"

#include <gtest/gtest.h>

#include <cmath>

#include "PacketTestSupport.h"
#include "common/DateTimeValue.h"
#include "common/Error.h"
#include "datastore/packet/DataPacket.h"

namespace varnello {
namespace {

using Builder = packet_testing::BinaryPacketBuilder;

// Milliseconds from 31 December of the year 0, as binary packets count them.
double binaryMs(int year, int month, int day, int64_t msOfDay = 0) {
    // Takes the days between the date and 31 December of year 0, multiplies them by the
    // milliseconds of a day and adds the time of day, so binaryMs(0, 12, 31) is 0.
    return static_cast<double>((daysFromCivil(year, month, day) - daysFromCivil(0, 12, 31)) *
                                   kMillisecondsPerDay +
                               msOfDay);
}

Builder gainPacket() {
    Builder b;
    // The records below give their values in this field order; MachineID's width 20, not its size
    // 1, becomes the field size the reader reports.
    b.field("MachineID", Builder::kString, 1, 20)
        .field("GainDateTime", Builder::kDateTime, 8)
        .field("Amplifier", Builder::kInteger, 4)
        .field("GainValue", Builder::kFloat, 8)
        .field("iRow", Builder::kInteger, 4);
    return b;
}

std::string errorOf(const std::string& bytes) {
    try {
        readDataPacket(bytes, "G.bin");
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

TEST(BinaryPacketReader, ValuesNoTableHoldsReadAsNullAndDeclaredWidthsHold) {
    const std::string bytes = Builder()
                                  .field("machineid", Builder::kString, 1, 0)
                                  .field("GainValue", Builder::kFloat, 8)
                                  .record(0, {std::string("TRI"), std::nan("")})
                                  .record(0, {std::string("NEPTUNE"), HUGE_VAL})
                                  .build();
    // The declared field matches the file's "machineid" despite the different case and replaces
    // its width 0 with 3, so "NEPTUNE" is cut to "NEP".
    const FieldList declared = {{"MachineID", FieldType::String, 3}};
    const RecordStore store = readDataPacket(bytes, "G.bin", declared);
    const RecordLayout& l = store.layout();
    EXPECT_EQ(store.fields()[0].size, 3) << "the table's width, not the file's 0";
    EXPECT_EQ(l.getString(store.record(0), 0), "TRI");
    EXPECT_EQ(l.getString(store.record(1), 0), "NEP");
    // NaN and HUGE_VAL in a float field both read back as null.
    EXPECT_TRUE(l.isNull(store.record(0), 1));
    EXPECT_TRUE(l.isNull(store.record(1), 1));
}

TEST(BinaryPacketReader, ReadsFieldsRecordsNullsAndTheChangeLog) {
    const std::string bytes =
        gainPacket()
            .changeLog({1, 0, 4, 2, 0, 4, 3, 1, 8})
            .record(5, {std::string("TRI"), binaryMs(2002, 2, 20, 81'166'000), 1, 0.973619, 3})
            .record(4, {std::string("NEP"), binaryMs(1800, 6, 15, 21'600'000), -2, {}, {}})
            .record(12, {{}, 1.0, 3, 1.5, 4})
            .build();
    ASSERT_TRUE(isBinaryPacket(bytes));
    const RecordStore store = readDataPacket(bytes, "G.bin");

    ASSERT_EQ(store.fields().size(), 5u);
    EXPECT_EQ(store.fields()[0].name, "MachineID");
    EXPECT_EQ(store.fields()[0].type, FieldType::String);
    EXPECT_EQ(store.fields()[0].size, 20);
    EXPECT_EQ(store.fields()[1].type, FieldType::DateTime);
    EXPECT_EQ(store.fields()[2].type, FieldType::Integer);
    EXPECT_EQ(store.fields()[3].type, FieldType::Float);
    EXPECT_EQ(store.changeLog(), (std::vector<LogEntry>{{1, 0, 4}, {2, 0, 4}, {3, 1, 8}}));

    ASSERT_EQ(store.versionCount(), 3u);
    EXPECT_EQ(store.rowState(0), 5);
    EXPECT_EQ(store.rowState(2), 12);
    const RecordLayout& l = store.layout();
    EXPECT_EQ(l.getString(store.record(0), 0), "TRI");
    EXPECT_EQ(l.getMilliseconds(store.record(0), 1),
              joinDayAndTime(daysFromCivil(2002, 2, 20), 81'166'000));
    EXPECT_EQ(l.getMilliseconds(store.record(1), 1),
              joinDayAndTime(daysFromCivil(1800, 6, 15), 21'600'000))
        << "15 June 1800 06:00, before the origin";
    EXPECT_EQ(l.getInteger(store.record(1), 2), -2);
    EXPECT_EQ(l.getFloat(store.record(0), 3), 0.973619);
    EXPECT_TRUE(l.isNull(store.record(1), 3));
    EXPECT_TRUE(l.isNull(store.record(2), 0));
    EXPECT_TRUE(l.isNull(store.record(2), 1)) << "a date-time before the year 1 is null";
}

TEST(BinaryPacketReader, TheFirstEightBytesTellBinaryFromXml) {
    // The first two packets share their first four bytes, so the bytes after them decide the
    // result as well.
    EXPECT_TRUE(isBinaryPacket(std::string("\x96\x19\xE0\xBD\x03\x00\x03\x00", 8)));
    EXPECT_FALSE(isBinaryPacket(std::string("\x96\x19\xE0\xBD\x04\x00\x00\x00", 8)));
    // A four-byte start also counts as binary, yet reading such a packet fails below as another
    // kind.
    EXPECT_TRUE(isBinaryPacket(std::string("\xCD\xAB\x00\x00", 4)));
    EXPECT_FALSE(isBinaryPacket("<?xml version=\"1.0\"?>"));
}

TEST(BinaryPacketReader, DamagedPacketsFailWithWhatWasWrong) {
    const std::string good = gainPacket().record(0, {std::string("TRI"), 1e11, 1, 1.0, 2}).build();
    std::string manyRecords = good;
    // In the header that build writes, offset 14 is the low byte of the record count, so this
    // packet announces 127 records.
    manyRecords[14] = '\x7F';  // record count
    std::string longString = good;
    // The record's data is 28 bytes (a 1-byte length plus "TRI", two 8-byte doubles and two 4-byte
    // integers), so this byte starts that data; a length of 64 runs past the end.
    longString[longString.size() - 28] = '\x40';  // the length byte of "TRI"
    std::string shortHeader = good;
    // Offset 8 holds the header size, which build writes as 24.
    shortHeader[8] = 20;

    struct Case {
        const char* fault;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"other kind", std::string("\xCD\xAB\x00\x00", 4) + std::string(40, '\0'),
         "of a kind this program does not read"},
        {"header below 24", shortHeader, "header size 20"},
        {"field type", Builder().field("B", 0x81, 4).build(), "binary type 129"},
        {"more records than bytes", manyRecords, "announces 127 records"},
        {"string past the end", longString, "the file ends inside record 1"},
        {"trailing bytes", good + "xyz", "3 bytes follow the last record"},
        {"change log of 2-byte numbers",
         [] {
             // With no fields, the properties start at byte 24; after the 2-byte property count
             // and the 1+10 byte name "CHANGE_LOG" comes the element length, whose low byte is at
             // 37.
             std::string b = Builder().changeLog({1, 0, 4}).build();
             b[24 + 2 + 1 + 10] = 2;  // element length of CHANGE_LOG
             return b;
         }(),
         "CHANGE_LOG is not a list of 4-byte numbers"},
    };
    for (const Case& c : cases) {
        const std::string message = errorOf(c.bytes);
        // Every message must start with the file name and this prefix, and then name the fault.
        EXPECT_EQ(message.rfind("G.bin is not a valid data packet: ", 0), 0u)
            << c.fault << ": " << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.fault << ": " << message;
    }
}

}  // namespace
}  // namespace varnello
