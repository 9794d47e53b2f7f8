#pragma once

#include <string>

namespace varnello {

// The operator's regional settings as plain values, read from the system at the Qt edge.
// Date and time patterns use the letters d, dd, M, MM, yy, yyyy (date) and h, hh, H, HH, m,
// mm, s, ss, AP, ap (time); other characters stand for themselves, and text between single
// quotes is literal.
struct RegionalFormats {
    char decimalSeparator = '.';
    char thousandsSeparator = ',';
    std::string shortDate = "dd/MM/yyyy";
    std::string longTime = "HH:mm:ss";
    std::string shortTime = "HH:mm";
};

}  // namespace varnello
