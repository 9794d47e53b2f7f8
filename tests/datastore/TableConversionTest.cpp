/*
 * Tests how Table converts between typed text, numbers and date-times for a field of each type,
 * under two regional formats. asString gives the region's plain text and displayText applies a
 * field's display pattern. setString and the typed setters convert a value into the field's own
 * type, and they refuse a value that does not fit with a message, leaving the edit as it was. Each
 * case first rebuilds the records through load, then edits, appends or inserts before posting or
 * cancelling. Reads at a row show a pending insert or edit rather than the stored record.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "datastore/Table.h"
#include "datastore/TableTestSupport.h"

namespace varnello {
namespace {

using testing_support::errorOf;

const RegionalFormats kDefault;
const RegionalFormats kGerman{',', '.', "dd.MM.yyyy", "HH:mm:ss"};

// Field indexes in the order sampleFields declares them.
constexpr size_t kText = 0, kCount = 1, kGain = 2, kAmount = 3, kWhen = 4, kSpare = 5;

// Count and Amount have grouped display patterns and Gain has six fixed decimals. When and Spare
// have no pattern, and load never sets Spare.
FieldList sampleFields() {
    return {{"Text", FieldType::String, 30},
            {"Count", FieldType::Integer, 0, false, "#,##0"},
            {"Gain", FieldType::Float, 0, false, "#0.000000"},
            {"Amount", FieldType::Float, 0, false, "#,##0.00"},
            {"When", FieldType::DateTime},
            {"Spare", FieldType::Integer}};
}

// Date-times cross the Table interface as fractional day numbers, so 37306.5 is noon of this same
// day in the cases below.
const int64_t kReading = joinDayAndTime(37306, ((13 * 60 + 5) * 60 + 9) * 1000);  // 19/02/2002

// A table of every field type, with display formats on two of the numbers.
class TableConversion : public testing::Test {
  protected:
    // Records whose Count is 1..n and whose Gain is Count / 4; the other fields null.
    void load(int n) {
        RecordStore store(sampleFields());
        for (int i = 1; i <= n; ++i) {
            const uint32_t v = store.addVersion(0);
            store.layout().setInteger(store.record(v), kCount, i);
            store.layout().setFloat(store.record(v), kGain, i / 4.0);
        }
        // assign replaces all of the table's records with this store, so every case starts afresh.
        table.assign(std::move(store));
    }

    Table table{"cdsSample", sampleFields()};
};

TEST_F(TableConversion, ReadsGiveRegionalTextAndDisplayFormats) {
    load(0);
    // Appends one record to an empty table and fills every field except Spare, which stays null.
    table.append();
    table.setString(kText, "abc");
    table.setInteger(kCount, 1234567);
    table.setFloat(kGain, 0.9736186);
    table.setFloat(kAmount, -1234.5);
    table.setDateTime(kWhen, fromMilliseconds(kReading));
    table.post();

    struct Case {
        const char* name;
        size_t field;
        const char* text;
        const char* display;
        const char* germanText;
        const char* germanDisplay;
    } cases[] = {
        {"string", kText, "abc", "abc", "abc", "abc"},
        {"integer", kCount, "1234567", "1,234,567", "1234567", "1.234.567"},
        {"gain", kGain, "0.9736186", "0.973619", "0,9736186", "0,973619"},
        {"grouped amount", kAmount, "-1234.5", "-1,234.50", "-1234,5", "-1.234,50"},
        {"date-time", kWhen, "19/02/2002 13:05:09", "19/02/2002 13:05:09", "19.02.2002 13:05:09",
         "19.02.2002 13:05:09"},
        {"null", kSpare, "", "", "", ""},
    };
    // asString uses the region's decimal separator without grouping, while displayText applies the
    // field's pattern. For example, Gain 0.9736186 reads "0.9736186" but displays "0.973619".
    // Strings and date-times look the same both ways, and a null field gives empty text.
    for (const Case& c : cases) {
        table.setRegionalFormats(kDefault);
        EXPECT_EQ(table.asString(c.field), c.text) << c.name;
        EXPECT_EQ(table.displayText(c.field), c.display) << c.name;
        table.setRegionalFormats(kGerman);
        EXPECT_EQ(table.asString(c.field), c.germanText) << c.name;
        EXPECT_EQ(table.displayText(c.field), c.germanDisplay) << c.name;
    }
}

TEST_F(TableConversion, TypedTextIsStoredInTheFieldsType) {
    struct Case {
        const char* name;
        const RegionalFormats& formats;
        size_t field;
        const char* typed;
        const char* stored;  // asString afterwards; "" means null
    } cases[] = {
        {"integer", kDefault, kCount, " -12 ", "-12"},
        {"hex integer", kDefault, kCount, "$1F", "31"},
        {"float", kDefault, kGain, "0.973619", "0.973619"},
        {"float with groups and exponent", kDefault, kAmount, "1,234.5e1", "12345"},
        {"german float", kGerman, kGain, "0,5", "0,5"},
        {"german grouped float", kGerman, kAmount, "1.234,5", "1234,5"},
        {"date and time", kDefault, kWhen, "19/02/2002 13:05:09", "19/02/2002 13:05:09"},
        {"date alone", kDefault, kWhen, "19/2/02", "19/02/2002"},
        {"time alone", kDefault, kWhen, "1:30 pm", "30/12/1899 13:30:00"},
        {"german date", kGerman, kWhen, "19.02.2002 13:05", "19.02.2002 13:05:00"},
        {"century window", kGerman, kWhen, "1.1.50", "01.01.1950"},
        {"empty integer", kDefault, kCount, "", ""},
        {"blank float", kGerman, kGain, "   ", ""},
        {"blank date-time", kDefault, kWhen, " ", ""},
    };
    // setString parses the text in the current region and stores the value in the field's type.
    // Empty or blank text makes the field null. A date alone reads back without a time, and
    // "1,234.5e1" is stored as 12345, shown without groups.
    for (const Case& c : cases) {
        load(1);
        table.setRegionalFormats(c.formats);
        table.edit();
        table.setString(c.field, c.typed);
        EXPECT_TRUE(table.modified()) << c.name;
        table.post();
        EXPECT_EQ(table.asString(c.field), c.stored) << c.name;
        EXPECT_EQ(table.isNull(c.field), std::string(c.stored).empty()) << c.name;
    }
}

TEST_F(TableConversion, TextThatDoesNotConvertIsRefusedAndLeavesTheEditAsItWas) {
    struct Case {
        const char* name;
        const RegionalFormats& formats;
        size_t field;
        const char* typed;
        const char* message;
    } cases[] = {
        {"integer with a fraction", kDefault, kCount, "1.5",
         "'1.5' is not a valid integer value for field 'Count'"},
        {"integer out of range", kDefault, kCount, "2147483648",
         "'2147483648' is not a valid integer value for field 'Count'"},
        {"letters in an integer", kGerman, kCount, " 12a",
         "' 12a' is not a valid integer value for field 'Count'"},
        {"decimal comma in the default", kDefault, kGain, "1,5",
         "'1,5' is not a valid floating point value for field 'Gain'"},
        {"decimal point in the german", kGerman, kGain, "1.5",
         "'1.5' is not a valid floating point value for field 'Gain'"},
        {"nan", kDefault, kGain, "NaN",
         "'NaN' is not a valid floating point value for field 'Gain'"},
        {"too large for a double", kDefault, kAmount, "1e309",
         "'1e309' is not a valid floating point value for field 'Amount'"},
        {"31 February", kDefault, kWhen, "31/02/2004", "'31/02/2004' is not a valid date and time"},
        {"month 13", kGerman, kWhen, "01.13.2004", "'01.13.2004' is not a valid date and time"},
        {"hour 24", kDefault, kWhen, "1/1/2004 24:00",
         "'1/1/2004 24:00' is not a valid date and time"},
        {"minute 60", kGerman, kWhen, "10:60", "'10:60' is not a valid date and time"},
    };
    // The edited record has Count 1 and Gain 0.25. After a refused setString it must keep those
    // values and stay unmodified. Posting must add nothing, so versionCount stays at the two that
    // load made.
    for (const Case& c : cases) {
        load(2);
        table.setRegionalFormats(c.formats);
        table.edit();
        // The message quotes the typed text exactly, blanks included. It names the field for
        // numbers but not for date-times.
        EXPECT_EQ(errorOf([&] { table.setString(c.field, c.typed); }), c.message) << c.name;
        EXPECT_FALSE(table.modified()) << c.name;
        EXPECT_EQ(table.asInteger(kCount), 1) << c.name;
        EXPECT_EQ(table.asFloat(kGain), 0.25) << c.name;
        EXPECT_TRUE(table.isNull(kWhen)) << c.name;
        table.post();
        EXPECT_EQ(table.store().versionCount(), 2u) << c.name << ": nothing to post";
    }
}

TEST_F(TableConversion, NumbersAndDatesWrittenAcrossTypes) {
    struct Case {
        const char* name;
        std::function<void(Table&)> write;
        size_t field;
        const char* stored;  // asString afterwards, or the message when `refused`
        bool refused = false;
    } cases[] = {
        {"integer into text", [](Table& t) { t.setInteger(kText, -42); }, kText, "-42"},
        {"float into text", [](Table& t) { t.setFloat(kText, 0.1 + 0.2); }, kText, "0,3"},
        {"date-time into text", [](Table& t) { t.setDateTime(kText, fromMilliseconds(kReading)); },
         kText, "19.02.2002 13:05:09"},
        {"whole float into integer", [](Table& t) { t.setFloat(kCount, 7.0); }, kCount, "7"},
        {"fraction into integer", [](Table& t) { t.setFloat(kCount, 2.5); }, kCount,
         "'2,5' is not a valid integer value for field 'Count'", true},
        {"too large for an integer", [](Table& t) { t.setFloat(kCount, 3e9); }, kCount,
         "'3000000000' is not a valid integer value for field 'Count'", true},
        {"date-time into float", [](Table& t) { t.setDateTime(kGain, 37306.5); }, kGain, "37306,5"},
        {"integer into date-time", [](Table& t) { t.setInteger(kWhen, 37306); }, kWhen,
         "19.02.2002"},
    };
    // In the German region a float written as text uses a decimal comma. A float goes into an
    // integer field only when it is whole and fits 32 bits, and the refusal quotes it as German
    // text. Date-times are day numbers, so 37306 shows as 19.02.2002. cancel drops each edit.
    for (const Case& c : cases) {
        load(1);
        table.setRegionalFormats(kGerman);
        table.edit();
        const std::string error = errorOf([&] { c.write(table); });
        if (c.refused) {
            EXPECT_EQ(error, c.stored) << c.name;
            EXPECT_FALSE(table.modified()) << c.name;
        } else {
            EXPECT_EQ(error, "") << c.name;
            EXPECT_EQ(table.asString(c.field), c.stored) << c.name;
        }
        table.cancel();
    }
}

TEST_F(TableConversion, ReadsConvertTextAndNumbers) {
    struct Case {
        const char* name;
        const char* text;  // put into Text
        double gain;       // put into Gain
        std::function<double(const Table&)> read;
        double value;
        const char* message = "";
    } cases[] = {
        {"integer of text", "  12 ", 0, [](const Table& t) { return t.asInteger(kText); }, 12},
        {"integer of blank text", " ", 0, [](const Table& t) { return t.asInteger(kText); }, 0},
        {"integer of bad text", "x", 0, [](const Table& t) { return t.asInteger(kText); }, 0,
         "'x' is not a valid integer value for field 'Text'"},
        {"float of text", "1.5E2", 0, [](const Table& t) { return t.asFloat(kText); }, 150},
        {"float of bad text", "1,5", 0, [](const Table& t) { return t.asFloat(kText); }, 0,
         "'1,5' is not a valid floating point value for field 'Text'"},
        {"date-time of text", "19/02/2002 12:00", 0,
         [](const Table& t) { return t.asDateTime(kText); }, 37306.5},
        {"date-time of bad text", "19/02", 0, [](const Table& t) { return t.asDateTime(kText); }, 0,
         "'19/02' is not a valid date and time"},
        {"integer of a float: half to even", "", 2.5,
         [](const Table& t) { return t.asInteger(kGain); }, 2},
        {"integer of a float: 3.5", "", 3.5, [](const Table& t) { return t.asInteger(kGain); }, 4},
        {"integer of a float: -2.5", "", -2.5, [](const Table& t) { return t.asInteger(kGain); },
         -2},
        {"integer of a float out of range", "", 3e9,
         [](const Table& t) { return t.asInteger(kGain); }, 0,
         "'3000000000' is not a valid integer value for field 'Gain'"},
        {"date-time of a float is a day number", "", 37306.25,
         [](const Table& t) { return t.asDateTime(kGain); }, 37306.25},
    };
    // Text fields are parsed on read, and blank text reads as 0. A float converts to an integer by
    // rounding halves to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Beyond 32 bits it is
    // refused. A failing read leaves value at 0.
    for (const Case& c : cases) {
        load(0);
        table.append();
        table.setString(kText, c.text);
        table.setFloat(kGain, c.gain);
        table.post();
        double value = 0;
        EXPECT_EQ(errorOf([&] { value = c.read(table); }), c.message) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }

    // Read before posting: asFloat of a date-time field gives its day number.
    load(0);
    table.append();
    table.setDateTime(kWhen, fromMilliseconds(kReading));
    EXPECT_EQ(table.asFloat(kWhen), fromMilliseconds(kReading)) << "a date-time's day number";
}

TEST_F(TableConversion, ReadsAtARowShowTheRowBeingInsertedOrEdited) {
    load(3);
    table.setRegionalFormats(kGerman);
    // Inserting after moveTo(1) places the new row at index 1, ahead of Count 2. While inserting,
    // the rows read 1, 1000, 2, 3, and the new row's Gain is null.
    table.moveTo(1);
    table.insert();
    table.setString(kCount, "1000");
    ASSERT_EQ(table.rowCount(), 4u);
    struct Row {
        const char* count;
        const char* gainDisplay;
        bool gainNull;
    };
    const Row whileInserting[] = {{"1", "0,250000", false},
                                  {"1000", "", true},
                                  {"2", "0,500000", false},
                                  {"3", "0,750000", false}};
    for (size_t row = 0; row < 4; ++row) {
        EXPECT_EQ(table.asStringAt(row, kCount), whileInserting[row].count) << row;
        EXPECT_EQ(table.displayTextAt(row, kGain), whileInserting[row].gainDisplay) << row;
        EXPECT_EQ(table.isNullAt(row, kGain), whileInserting[row].gainNull) << row;
    }
    EXPECT_EQ(table.displayTextAt(1, kCount), "1.000");
    // Only four rows exist during the insert, so index 4 is refused with a message.
    EXPECT_EQ(errorOf([&] { table.asStringAt(4, kCount); }), "Row 4 is out of range");

    table.cancel();
    // After cancel the three loaded records remain, and row 2 is Count 3 with Gain 0.75. While it
    // is being edited, that row shows the edited value, and cancel brings back the stored one.
    table.moveTo(2);
    table.edit();
    table.setString(kGain, "0,125");
    EXPECT_EQ(table.displayTextAt(2, kGain), "0,125000") << "the edit, not the record";
    // Other rows keep their stored values; row 1 is Count 2 with Gain 0.5.
    EXPECT_EQ(table.asStringAt(1, kGain), "0,5");
    table.cancel();
    EXPECT_EQ(table.displayTextAt(2, kGain), "0,750000");
}

}  // namespace
}  // namespace varnello
