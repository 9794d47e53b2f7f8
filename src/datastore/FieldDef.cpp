#include "datastore/FieldDef.h"

#include "common/AsciiText.h"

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
    return equalsIgnoringAsciiCase(a, b);
}

}  // namespace varnello
