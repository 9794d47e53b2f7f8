// Messages are UTF-8 whatever they quote: a String field's bytes, a field name from a file
// (both in the tables' code page) or a typed text (UTF-8).

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "datastore/Table.h"
#include "datastore/TableTestSupport.h"

namespace varnello {
namespace {

using testing_support::errorOf;

constexpr const char* kBytes = "\xE4\x80\xB5";                 // "ä€µ" in the code page
constexpr const char* kUtf8 = "\xC3\xA4\xE2\x82\xAC\xC2\xB5";  // "ä€µ" in UTF-8
constexpr size_t kText = 0, kCount = 1, kWhen = 2;

// The Integer field's name is a code-page byte string, so messages that quote it must convert it
// to UTF-8.
FieldList fields() {
    return {{"Text", FieldType::String, 30},
            {"Z\xE4hler", FieldType::Integer},  // "Zähler"
            {"When", FieldType::DateTime}};
}

// Each case gets a fresh table in Append state whose Text field holds kBytes. Every message quotes
// that value and any typed text as kUtf8, and quotes the Integer field's name in its UTF-8
// spelling.
TEST(TableText, MessagesQuoteTableBytesAndTypedTextAsUtf8) {
    struct Case {
        const char* name;
        std::function<void(Table&)> call;
        std::string message;
    } cases[] = {
        {"typed text into an integer", [](Table& t) { t.setString(kCount, kUtf8); },
         std::string("'") + kUtf8 + "' is not a valid integer value for field 'Z\xC3\xA4hler'"},
        {"typed text into a date", [](Table& t) { t.setString(kWhen, kUtf8); },
         std::string("'") + kUtf8 + "' is not a valid date and time"},
        {"a String field read as an integer", [](Table& t) { t.asInteger(kText); },
         std::string("'") + kUtf8 + "' is not a valid integer value for field 'Text'"},
        {"a String field read as a float", [](Table& t) { t.asFloat(kText); },
         std::string("'") + kUtf8 + "' is not a valid floating point value for field 'Text'"},
        {"a String field read as a date", [](Table& t) { t.asDateTime(kText); },
         std::string("'") + kUtf8 + "' is not a valid date and time"},
        {"an unknown field name", [](Table& t) { t.fieldByName("Z\xE4hl"); },
         "Field 'Z\xC3\xA4hl' not found"},
        {"a field of another type",
         [](Table& t) {
             t.setInteger(kCount, 1);
             t.asMilliseconds(kCount);
         },
         "Field 'Z\xC3\xA4hler' is not a date-time field"},
    };
    for (const Case& c : cases) {
        Table table("cdsSample", fields());
        table.assign(RecordStore(fields()));
        table.append();
        table.setString(kText, kBytes);
        EXPECT_EQ(errorOf([&] { c.call(table); }), c.message) << c.name;
    }
}

// The date separators arrive as UTF-8, but the String field stores each as one code-page byte.
// 44201.0 is expected to format as day 5, month 1, 2021, and parsing the stored text with the same
// formats gives 44201.0 back.
TEST(TableText, ADateWrittenIntoAStringFieldIsStoredInTheCodePage) {
    Table table("cdsSample", fields());
    table.assign(RecordStore(fields()));
    table.setRegionalFormats({'.', ',', "d'\xC2\xB5'M'\xC2\xB5'yyyy", "HH:mm:ss"});  // "µ" as UTF-8
    table.append();
    table.setDateTime(kText, 44201.0);
    EXPECT_EQ(table.asString(kText),
              "5\xB5"
              "1\xB5"
              "2021");
    EXPECT_EQ(table.asDateTime(kText), 44201.0) << "and reads back";
}

}  // namespace
}  // namespace varnello
