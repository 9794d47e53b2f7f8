/*
 * Builds the declared field lists of the five tables, each call returning a fresh list.
 * Table::assign requires every one of these fields, by name and type, in contents read from a
 * file. Key fields come first in each list that has any; gainDataGraphFields declares none.
 */
#include "datastore/Schemas.h"

namespace varnello {

namespace {
// Six decimals with at least one integer digit, shared by the gain value fields of gainData and
// gainDataGraph.
constexpr const char* kGainFormat = "#0.000000";
}

FieldList logDetailsFields() {
    return {
        {"SoftwareID", FieldType::String, 20, true, ""},
        {"ColumnLetter", FieldType::String, 20, true, ""},
        {"ColumnNumber", FieldType::Integer, 0, false, ""},
        {"AmplifierNumber", FieldType::Integer, 0, false, ""},
    };
}

FieldList gainDataFields() {
    return {
        {"MachineID", FieldType::String, 20, true, ""},
        {"GainDateTime", FieldType::DateTime, 0, true, ""},
        {"Amplifier", FieldType::Integer, 0, true, ""},
        {"GainValue", FieldType::Float, 0, false, kGainFormat},
        {"iRow", FieldType::Integer, 0, false, ""},
    };
}

FieldList gainDataGraphFields() {
    return {
        {"GainDateTime", FieldType::DateTime, 0, false, ""},
        {"GainValue", FieldType::Float, 0, false, kGainFormat},
        {"iRow", FieldType::Integer, 0, false, ""},
    };
}

FieldList massSpecsFields() {
    return {
        {"MachineID", FieldType::String, 3, true, ""},
        {"Machine", FieldType::String, 20, false, ""},
    };
}

FieldList serviceLogFields() {
    return {
        {"MachineID", FieldType::String, 20, true, ""},
        {"Amplifier", FieldType::Integer, 0, true, ""},
        {"EventDateTime", FieldType::DateTime, 0, true, ""},
        {"Kind", FieldType::String, 20, true, ""},
        {"Note", FieldType::String, 255, false, ""},
    };
}

}  // namespace varnello
