#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnello {

enum class FieldType : uint8_t { String, Integer, Float, DateTime };

// The type's name in messages ("String", "Integer", "Float", "DateTime").
const char* fieldTypeName(FieldType type);

// A field property or attribute as a file gives it: name and value.
using FieldAttribute = std::pair<std::string, std::string>;

struct FieldDef {
    FieldDef() = default;
    FieldDef(std::string name, FieldType type, int size = 0, bool key = false,
             std::string displayFormat = {})
        : name(std::move(name)),
          type(type),
          size(size),
          key(key),
          displayFormat(std::move(displayFormat)) {}

    std::string name;
    FieldType type = FieldType::String;
    int size = 0;  // String(n): n, the most bytes a value holds
    bool key = false;
    std::string displayFormat;  // for grids, e.g. "#0.000000"; empty for the default
    // Only for a field that a file carries along with a type no table holds ("boolean",
    // "bin.hex", ...): the file's type word and the FIELD's other attributes in file order.
    // Such a field keeps its values as the file's text in String storage, so they are
    // written back unchanged. Empty for the four table types.
    std::string fileTypeWord;
    std::vector<FieldAttribute> fileAttributes;
};

using FieldList = std::vector<FieldDef>;

// The name of a field's type in messages: fieldTypeName for the four table types, the name
// of the file's type word for a field carried along.
std::string fieldTypeName(const FieldDef& field);

// Field names match without regard to ASCII letter case.
bool sameFieldName(std::string_view a, std::string_view b);

// The position of the field named `name` in `fields`; fails with "Field '%s' not found".
size_t fieldPosition(const FieldList& fields, std::string_view name);

// The field type words of XML data packets, with the table type each holds (none for the
// types that are only carried along) and the type's name in messages.
struct FieldTypeWord {
    std::string_view word;
    std::optional<FieldType> type;
    std::string_view name;
};

// Every type word this program reads, the four table types first.
std::span<const FieldTypeWord> fieldTypeWords();
// The entry of a type word, its letter case ignored; nullptr for a word of no known type.
const FieldTypeWord* findFieldTypeWord(std::string_view word);
// The word a table type is written as ("string", "i4", "r8", "dateTime").
std::string_view fieldTypeWord(FieldType type);

}  // namespace varnello
