#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/RegionalFormats.h"

namespace varnello::csv {

// The formats a field's value is shown with; the workbook's XF records in this order.
enum class ValueFormat : uint16_t { General, Date, DateTime, TimeSeconds, TimeMinutes };

struct FieldValue {
    double number = 0;  // a number, or days since 30 December 1899 with the time as fraction
    ValueFormat format = ValueFormat::General;
};

// Reads the values of fields: numbers written with one decimal separator (an optional sign,
// digits, one optional decimal separator, an optional exponent; no thousands separators, no
// "inf" or "nan"), ISO 8601 dates and date-times ("T" or a blank before the time, optional
// seconds and fraction), the regional short date with an optional time, and times of day.
// Blanks around a field do not count. Dates before 1 January 1900 stay text, as they would in
// a worksheet.
class ValueReader {
  public:
    // The regional short date's numbers are parted by `dateSeparators`, or when that is empty
    // by the pattern's own separators.
    ValueReader(char decimalSeparator, const RegionalFormats& regional,
                std::string_view dateSeparators = {});

    // The value of a field, or nothing when it is text.
    std::optional<FieldValue> read(std::string_view field) const;
    // Whether a field is a number with this decimal separator.
    static bool isNumber(std::string_view field, char decimalSeparator);

  private:
    std::optional<FieldValue> readDateOrTime(std::string_view field) const;
    std::optional<FieldValue> readRegionalDate(std::string_view field) const;

    char decimalSeparator_;
    const RegionalFormats& regional_;
    std::string regionalDateChars_;  // the characters that part a regional date's numbers
};

}  // namespace varnello::csv
