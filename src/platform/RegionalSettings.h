#pragma once

#include "common/RegionalFormats.h"

class QLocale;
class QString;

namespace varnello {

// A locale's separators, short date and long time as the tables' text conversions use them.
RegionalFormats regionalFormatsOf(const QLocale& locale);

// The operator's regional settings: those of the system locale, which Qt takes from the locale
// environment (LC_ALL, then LC_NUMERIC for the separators and LC_TIME for the dates, then
// LANG). The window and varnello-cli both read them here, so that they read dates alike.
RegionalFormats systemRegionalFormats();

// One ASCII character of a locale's separator; anything else (a no-break space, an Arabic
// decimal separator, a text of several characters) gives the fallback.
char asciiSeparator(const QString& text, char fallback);

// The decimal separator that the table files are written with: the locale's when it is "."
// or ",", otherwise ".", so that the files stay 7-bit ASCII and read back under any locale.
char tableFileDecimalSeparator(const QLocale& locale);

}  // namespace varnello
