#pragma once

#include "common/RegionalFormats.h"

class QLocale;
class QString;

namespace varnello {

// A locale's separators, short date and long time as the tables' text conversions use them.
RegionalFormats regionalFormatsOf(const QLocale& locale);

// One ASCII character of a locale's separator; anything else (a no-break space, an Arabic
// decimal separator, a text of several characters) gives the fallback.
char asciiSeparator(const QString& text, char fallback);

// The decimal separator that the table files are written with: the locale's when it is "."
// or ",", otherwise ".", so that the files stay 7-bit ASCII and read back under any locale.
char tableFileDecimalSeparator(const QLocale& locale);

}  // namespace varnello
