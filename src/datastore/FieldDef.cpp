/*
 * Maps field types to and from the type words of XML data packets through the single table
 * kTypeWords. Its first four rows are indexed directly by FieldType. Field names and type words
 * are both matched without regard to ASCII letter case. fieldPosition turns a missing name into an
 * error, while findFieldTypeWord returns nullptr for an unknown word.
 */
#include "datastore/FieldDef.h"

#include <algorithm>
#include <array>

#include "common/AsciiText.h"
#include "common/Error.h"
#include "common/TableBytes.h"

namespace varnello {

namespace {

// The table types first, in the order of FieldType.
constexpr std::array<FieldTypeWord, 18> kTypeWords{{
    {"string", FieldType::String, "String"},
    {"i4", FieldType::Integer, "Integer"},
    {"r8", FieldType::Float, "Float"},
    {"dateTime", FieldType::DateTime, "DateTime"},
    {"boolean", std::nullopt, "Boolean"},
    {"i1", std::nullopt, "Int8"},
    {"i2", std::nullopt, "Int16"},
    {"i8", std::nullopt, "Int64"},
    {"ui1", std::nullopt, "UInt8"},
    {"ui2", std::nullopt, "UInt16"},
    {"ui4", std::nullopt, "UInt32"},
    {"ui8", std::nullopt, "UInt64"},
    {"r4", std::nullopt, "Single"},
    {"fixed", std::nullopt, "Decimal"},
    {"date", std::nullopt, "Date"},
    {"time", std::nullopt, "Time"},
    {"string.uni", std::nullopt, "WideString"},
    {"bin.hex", std::nullopt, "Binary"},
}};

}  // namespace

const char* fieldTypeName(FieldType type) {
    // Indexing by the enum value works only because the four table types lead kTypeWords in
    // FieldType order: FieldType::Float (2) gives the row "r8" with name "Float". The names come
    // from string literals, so data() ends in a terminating zero.
    return kTypeWords[static_cast<size_t>(type)].name.data();
}

std::string fieldTypeName(const FieldDef& field) {
    // A carried-along field reports the name of its file word, so "bin.hex" gives "Binary". A word
    // missing from the table is shown just as the file wrote it.
    if (field.fileTypeWord.empty()) return fieldTypeName(field.type);
    const FieldTypeWord* word = findFieldTypeWord(field.fileTypeWord);
    return word != nullptr ? std::string(word->name) : field.fileTypeWord;
}

bool sameFieldName(std::string_view a, std::string_view b) {
    return equalsIgnoringAsciiCase(a, b);
}

std::span<const FieldTypeWord> fieldTypeWords() {
    return kTypeWords;
}

const FieldTypeWord* findFieldTypeWord(std::string_view word) {
    // A linear search over the 18 rows; "I4" finds the Integer row as well as "i4".
    const auto* found = std::find_if(kTypeWords.begin(), kTypeWords.end(), [&](const auto& t) {
        return equalsIgnoringAsciiCase(t.word, word);
    });
    return found != kTypeWords.end() ? found : nullptr;
}

std::string_view fieldTypeWord(FieldType type) {
    return kTypeWords[static_cast<size_t>(type)].word;
}

size_t fieldPosition(const FieldList& fields, std::string_view name) {
    // The first match wins, so of two fields whose names differ only in case the earlier one is
    // found.
    for (size_t i = 0; i < fields.size(); ++i)
        if (sameFieldName(fields[i].name, name)) return i;
    throw Error(formatMessage("Field '%s' not found", {tableBytesToUtf8(name)}));
}

}  // namespace varnello
