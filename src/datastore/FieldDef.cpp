#include "datastore/FieldDef.h"

namespace varnello {

const char* fieldTypeName(FieldType type) {
    switch (type) {
        case FieldType::String:
            return "String";
        case FieldType::Integer:
            return "Integer";
        case FieldType::Float:
            return "Float";
        case FieldType::DateTime:
            return "DateTime";
    }
    return "Unknown";
}

bool sameFieldName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace varnello
