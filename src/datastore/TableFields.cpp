// The table's field reads and writes, of the current record or of a row a view shows, with
// their conversions to and from the regional text forms.
#include <cmath>

#include "common/Error.h"
#include "common/RegionalDates.h"
#include "common/RegionalNumbers.h"
#include "common/TableBytes.h"
#include "datastore/FieldValues.h"
#include "datastore/Table.h"

namespace varnello {

namespace {

// Shared by integerFromText and integerFromFloat; the field name is held as table bytes, so it is
// converted to UTF-8 before it goes into the message.
[[noreturn]] void failInteger(std::string_view text, const FieldDef& field) {
    throw Error(formatMessage("'%s' is not a valid integer value for field '%s'",
                              {text, tableBytesToUtf8(field.name)}));
}

// parseInteger gives no value for text it cannot read, and failInteger never returns, so no return
// is needed after it.
int32_t integerFromText(std::string_view text, const FieldDef& field) {
    if (const auto value = parseInteger(text)) return *value;
    failInteger(text, field);
}

// The text is parsed with the regional settings, so its decimal separator must be the regional
// one.
double floatFromText(std::string_view text, const FieldDef& field, const RegionalFormats& formats) {
    if (const auto value = parseFloat(text, formats)) return *value;
    throw Error(formatMessage("'%s' is not a valid floating point value for field '%s'",
                              {text, tableBytesToUtf8(field.name)}));
}

// Unlike the number conversions, this message does not name the field, because no field is passed
// in.
int64_t millisecondsFromText(std::string_view text, const RegionalFormats& formats) {
    if (const auto ms = parseDateTime(text, formats)) return *ms;
    throw Error(formatMessage("'%s' is not a valid date and time", {text}));
}

// A float as an integer: whole values in range only, or rounded half to even when asked.
int32_t integerFromFloat(double value, bool round, const FieldDef& field,
                         const RegionalFormats& formats) {
    // With round set, 2.5 becomes 2 and 3.5 becomes 4; without it, 2.5 is not whole and fails. NaN
    // fails every comparison, and an infinity passes the whole-value test but fails the range, so
    // both are rejected. The message shows the value as given, not the rounded one.
    const double whole = round ? std::nearbyint(value) : value;
    if (!(whole == std::trunc(whole) && whole >= -2147483648.0 && whole <= 2147483647.0)) {
        failInteger(generalFloatText(value, formats.decimalSeparator), field);
    }
    return static_cast<int32_t>(whole);
}

}  // namespace

// While editing or inserting, the edit buffer is the current record, even when nothing in it has
// changed. In browse mode an empty table gives nullptr, which the reads treat as null. Otherwise
// position_ must lie inside order_.
const std::byte* Table::currentRecord() const {
    if (state_ == TableState::Edit || state_ == TableState::Insert) return buffer_.data();
    if (order_.empty()) return nullptr;
    return store_.record(order_[position_]);
}

// A nullptr record (an empty table in browse mode) reads as null.
bool Table::isNull(size_t field) const {
    checkActive();
    checkField(field);
    const std::byte* record = currentRecord();
    return record == nullptr || store_.layout().isNull(record, field);
}

std::string Table::asString(size_t field) const {
    checkActive();
    checkField(field);
    return textOf(currentRecord(), field, false);
}

std::string Table::displayText(size_t field) const {
    checkActive();
    checkField(field);
    return textOf(currentRecord(), field, true);
}

// The row being inserted counts here even when it is unchanged, unlike recordCountAfterEdit, so a
// view shows a new blank row at once.
size_t Table::rowCount() const {
    checkActive();
    return order_.size() + (state_ == TableState::Insert ? 1 : 0);
}

// The active check comes through rowCount. For example, with 5 records and insertAt_ 2 there are
// rows 0 to 5: row 2 is the buffer and row 3 reads order_[2]. In Edit the buffer replaces row
// position_ whether or not it was changed.
const std::byte* Table::recordAtRow(size_t row) const {
    if (row >= rowCount()) throw Error("Row " + std::to_string(row) + " is out of range");
    if (state_ == TableState::Insert) {
        if (row == insertAt_) return buffer_.data();
        if (row > insertAt_) --row;
    } else if (state_ == TableState::Edit && row == position_) {
        return buffer_.data();
    }
    return store_.record(order_[row]);
}

// The field index is checked before the row. Row and active checks come from recordAtRow.
bool Table::isNullAt(size_t row, size_t field) const {
    checkField(field);
    return store_.layout().isNull(recordAtRow(row), field);
}

std::string Table::asStringAt(size_t row, size_t field) const {
    checkField(field);
    return textOf(recordAtRow(row), field, false);
}

std::string Table::displayTextAt(size_t row, size_t field) const {
    checkField(field);
    return textOf(recordAtRow(row), field, true);
}

double Table::asFloatAt(size_t row, size_t field) const {
    checkField(field);
    return floatOf(recordAtRow(row), field);
}

// The edit buffer is ignored, so these reads see only what was posted.
const std::byte* Table::postedRecord(size_t position) const {
    checkActive();
    if (position >= order_.size())
        throw Error("Record " + std::to_string(position) + " is out of range");
    return store_.record(order_[position]);
}

bool Table::isNullInRecord(size_t position, size_t field) const {
    checkField(field);
    return store_.layout().isNull(postedRecord(position), field);
}

std::string Table::asStringInRecord(size_t position, size_t field) const {
    checkField(field);
    return textOf(postedRecord(position), field, false);
}

double Table::asFloatInRecord(size_t position, size_t field) const {
    checkField(field);
    return floatOf(postedRecord(position), field);
}

// Null is tested before the type, so a null String field reads 0 here instead of failing. A
// DateTime becomes a day value through fromMilliseconds.
double Table::floatOf(const std::byte* record, size_t field) const {
    const RecordLayout& layout = store_.layout();
    if (layout.isNull(record, field)) return 0;
    switch (fields()[field].type) {
        case FieldType::Integer:
            return layout.getInteger(record, field);
        case FieldType::Float:
            return layout.getFloat(record, field);
        case FieldType::DateTime:
            return fromMilliseconds(layout.getMilliseconds(record, field));
        default:
            throw Error(formatMessage("Field '%s' is not a numeric field",
                                      {tableBytesToUtf8(fields()[field].name)}));
    }
}

// String fields come back as raw table bytes. An Integer with a display format goes through the
// float pattern formatter. A DateTime ignores display and always uses the regional date-time text.
// A record of nullptr (empty table) reads "".
std::string Table::textOf(const std::byte* record, size_t field, bool display) const {
    const RecordLayout& layout = store_.layout();
    if (record == nullptr || layout.isNull(record, field)) return {};
    const FieldDef& def = fields()[field];
    const bool patterned = display && !def.displayFormat.empty();
    switch (def.type) {
        case FieldType::String:
            return std::string(layout.getString(record, field));
        case FieldType::Integer: {
            const int32_t value = layout.getInteger(record, field);
            return patterned ? patternFloatText(value, def.displayFormat, formats_)
                             : std::to_string(value);
        }
        case FieldType::Float: {
            const double value = layout.getFloat(record, field);
            return patterned ? patternFloatText(value, def.displayFormat, formats_)
                             : generalFloatText(value, formats_.decimalSeparator);
        }
        case FieldType::DateTime:
            return dateTimeText(layout.getMilliseconds(record, field), formats_);
    }
    return {};
}

// isNull also runs the active and field checks, so they hold for the reads below. A Float is
// rounded, and it fails only when the rounded value is outside the int32 range. String text is
// converted from table bytes to UTF-8 before parsing, and blank text reads 0. A DateTime fails.
int32_t Table::asInteger(size_t field) const {
    if (isNull(field)) return 0;
    const std::byte* record = currentRecord();
    const RecordLayout& layout = store_.layout();
    const FieldDef& def = fields()[field];
    switch (def.type) {
        case FieldType::Integer:
            return layout.getInteger(record, field);
        case FieldType::Float:
            return integerFromFloat(layout.getFloat(record, field), true, def, formats_);
        case FieldType::String: {
            const std::string text = tableBytesToUtf8(layout.getString(record, field));
            return isBlankText(text) ? 0 : integerFromText(text, def);
        }
        default:
            throw Error(
                formatMessage("Field '%s' is not an integer field", {tableBytesToUtf8(def.name)}));
    }
}

// Every field type converts here. A DateTime gives its day value and blank text gives 0.
double Table::asFloat(size_t field) const {
    if (isNull(field)) return 0.0;
    const std::byte* record = currentRecord();
    const RecordLayout& layout = store_.layout();
    const FieldDef& def = fields()[field];
    switch (def.type) {
        case FieldType::Float:
            return layout.getFloat(record, field);
        case FieldType::Integer:
            return layout.getInteger(record, field);
        case FieldType::DateTime:
            return fromMilliseconds(layout.getMilliseconds(record, field));
        case FieldType::String: {
            const std::string text = tableBytesToUtf8(layout.getString(record, field));
            return isBlankText(text) ? 0.0 : floatFromText(text, def, formats_);
        }
    }
    return 0.0;
}

// Only DateTime and String fields convert; Integer and Float fail with the date-time message.
int64_t Table::asMilliseconds(size_t field) const {
    if (isNull(field)) return 0;
    const std::byte* record = currentRecord();
    const RecordLayout& layout = store_.layout();
    switch (fields()[field].type) {
        case FieldType::DateTime:
            return layout.getMilliseconds(record, field);
        case FieldType::String: {
            const std::string text = tableBytesToUtf8(layout.getString(record, field));
            return isBlankText(text) ? 0 : millisecondsFromText(text, formats_);
        }
        default:
            throw Error(formatMessage("Field '%s' is not a date-time field",
                                      {tableBytesToUtf8(fields()[field].name)}));
    }
}

// Integer and Float values are taken as day numbers through asFloat. DateTime and String go
// through their milliseconds, so a String is parsed with the regional date and time forms.
DateTimeValue Table::asDateTime(size_t field) const {
    if (isNull(field)) return 0.0;
    switch (fields()[field].type) {
        case FieldType::Float:
        case FieldType::Integer:
            return asFloat(field);  // a day number
        default:
            return fromMilliseconds(asMilliseconds(field));
    }
}

// Checks run in this order: a closed table fails as closed before any index check, and a bad index
// fails before the browse-state check.
void Table::writeField(size_t field) {
    checkActive();
    checkField(field);
    checkEditing();
}

// The type check rejects a caller that passes the wrong type. The store callback writes into
// buffer_, and setting modified_ lets post and endEdit see the change. The FieldChanged notice is
// skipped while controls are disabled.
template <typename Store>
void Table::storeField(size_t field, FieldType type, const char* kind, Store store) {
    writeField(field);
    if (fields()[field].type != type) {
        throw Error(formatMessage("Field '%s' is not %s field",
                                  {tableBytesToUtf8(fields()[field].name), kind}));
    }
    store(buffer_.data());
    modified_ = true;
    notify(TableEvent::FieldChanged);
}

// Blank text in a non-String field becomes null. For numbers and date-times the text is parsed
// before storeField runs, so a parse failure leaves the buffer untouched.
void Table::setString(size_t field, std::string_view value) {
    writeField(field);
    const FieldDef& def = fields()[field];
    if (def.type != FieldType::String && isBlankText(value)) return setNull(field);
    switch (def.type) {
        case FieldType::String:
            return storeField(field, FieldType::String, "a string", [&](std::byte* record) {
                store_.layout().setString(record, field, value);
            });
        case FieldType::Integer: {
            const int32_t number = integerFromText(value, def);
            return storeField(field, FieldType::Integer, "an integer", [&](std::byte* record) {
                store_.layout().setInteger(record, field, number);
            });
        }
        case FieldType::Float: {
            const double number = floatFromText(value, def, formats_);
            return storeField(field, FieldType::Float, "a numeric", [&](std::byte* record) {
                store_.layout().setFloat(record, field, number);
            });
        }
        case FieldType::DateTime: {
            const int64_t ms = millisecondsFromText(value, formats_);
            return storeField(field, FieldType::DateTime, "a date-time", [&](std::byte* record) {
                store_.layout().setMilliseconds(record, field, ms);
            });
        }
    }
}

// checkField runs before fields()[field] is indexed. A String field gets the decimal text, and
// Float and DateTime fields go through setFloat. A DateTime field therefore takes the value as a
// day number.
void Table::setInteger(size_t field, int32_t value) {
    checkField(field);
    switch (fields()[field].type) {
        case FieldType::String:
            return setString(field, std::to_string(value));
        case FieldType::Float:
        case FieldType::DateTime:
            return setFloat(field, value);
        case FieldType::Integer:
            return storeField(field, FieldType::Integer, "an integer", [&](std::byte* record) {
                store_.layout().setInteger(record, field, value);
            });
    }
}

void Table::setFloat(size_t field, double value) {
    checkField(field);
    const FieldDef& def = fields()[field];
    switch (def.type) {
        case FieldType::DateTime:
            return setDateTime(field, value);
        case FieldType::String:
            writeField(field);
            return setString(
                field, generalFloatText(finiteFloat(def.name, value), formats_.decimalSeparator));
        case FieldType::Integer: {
            writeField(field);
            const int32_t number = integerFromFloat(value, false, def, formats_);
            return storeField(field, FieldType::Integer, "an integer", [&](std::byte* record) {
                store_.layout().setInteger(record, field, number);
            });
        }
        case FieldType::Float:
            return storeField(field, FieldType::Float, "a numeric", [&](std::byte* record) {
                store_.layout().setFloat(record, field, finiteFloat(def.name, value));
            });
    }
}

// dateTimeText gives UTF-8, which is converted to table bytes because String fields hold table
// bytes. Integer and Float fields take the day number through setFloat, so an Integer field
// accepts whole days only.
void Table::setDateTime(size_t field, DateTimeValue value) {
    checkField(field);
    switch (fields()[field].type) {
        case FieldType::String:
            writeField(field);
            return setString(field,
                             utf8ToTableBytes(dateTimeText(calendarMilliseconds(value), formats_)));
        case FieldType::Integer:
        case FieldType::Float:
            return setFloat(field, value);  // a day number
        case FieldType::DateTime:
            return storeField(field, FieldType::DateTime, "a date-time", [&](std::byte* record) {
                store_.layout().setMilliseconds(record, field, calendarMilliseconds(value));
            });
    }
}

// Any field type may be set null; no type check applies.
void Table::setNull(size_t field) {
    writeField(field);
    store_.layout().setNull(buffer_.data(), field);
    modified_ = true;
    notify(TableEvent::FieldChanged);
}

}  // namespace varnello
