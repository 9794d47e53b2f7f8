#pragma once

// Shows a value in any number or date section by walking the section's tokens: what
// NumberFormat::render falls back on where its short writers leave a value.

#include <cmath>
#include <string>

#include "import/xls/FormatCode.h"
#include "import/xls/NumberFormat.h"

namespace varnello::xls {

// The magnitude a number section shows: 100 times it for each percent sign, a thousandth for
// each scaling comma.
inline double shownMagnitude(const FormatSection& s, double value) {
    double v = std::fabs(value);
    for (int i = 0; i < s.percent; ++i)
        v *= 100;
    for (int i = 0; i < s.scaleThousands; ++i)
        v /= 1000;
    return v;
}

// Appends the text of a date section; false when the value is no date.
bool renderDate(const FormatSection& s, double value, bool date1904, std::string& out);

// Appends the text of a number section, with a leading minus where withMinus asks for it and
// the number does not show as zero.
void renderNumber(const FormatSection& s, double value, bool withMinus,
                  const FormatOptions& options, std::string& out);

}  // namespace varnello::xls
