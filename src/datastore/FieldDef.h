#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnello {

enum class FieldType : uint8_t { String, Integer, Float, DateTime };

// The type's name in messages ("String", "Integer", "Float", "DateTime").
const char* fieldTypeName(FieldType type);

struct FieldDef {
    std::string name;
    FieldType type = FieldType::String;
    int size = 0;  // String(n): n, the most bytes a value holds
    bool key = false;
    std::string displayFormat;  // for grids, e.g. "#0.000000"; empty for the default
};

using FieldList = std::vector<FieldDef>;

// Field names match without regard to ASCII letter case.
bool sameFieldName(std::string_view a, std::string_view b);

}  // namespace varnello
