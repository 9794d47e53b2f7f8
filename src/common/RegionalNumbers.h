#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/RegionalFormats.h"

namespace varnello {

// A double as text with up to 15 significant digits: the shortest text that reads back as the
// same double when 15 digits suffice, else the value rounded to 15 digits. Plain digits for
// magnitudes from 1e-4 up to below 1e15, else exponent form ("1E-5", "-1.5E20"). The decimal
// separator is the given one; no grouping.
std::string generalFloatText(double value, char decimalSeparator);

// A number in a display pattern of '0' (a digit always shown) and '#' (a digit shown when
// needed) placeholders, '.' for the decimal separator and ',' for grouping the whole part
// ("#0.000000", "#,##0.00"); characters before and after the placeholders are copied.
// Rounds half away from zero on the exact value of the double. Values of 1e15 and more, and
// values that are not finite, read as generalFloatText.
std::string patternFloatText(double value, std::string_view pattern,
                             const RegionalFormats& formats);

// Text as a 32-bit integer: blanks around it, an optional sign, then decimal digits or "$"
// and hexadecimal digits. Empty when the text is no such integer or lies outside the range.
std::optional<int32_t> parseInteger(std::string_view text);

// Text as a finite double: blanks around it, an optional sign, digits with the regional
// decimal separator (thousands separators between groups of three in the whole part), an
// optional exponent ("E" or "e", sign, digits). Empty for anything else, including a value
// too large for a double; a value too small for one reads as 0.
std::optional<double> parseFloat(std::string_view text, const RegionalFormats& formats);

// Blanks (spaces and tabs) off both ends.
std::string_view trimBlanks(std::string_view text);

// True when the text is empty or only blanks.
bool isBlankText(std::string_view text);

}  // namespace varnello
