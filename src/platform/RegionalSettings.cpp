#include "platform/RegionalSettings.h"

#include <QLocale>
#include <QString>

namespace varnello {

char asciiSeparator(const QString& text, char fallback) {
    return text.size() == 1 && text[0].unicode() < 0x80 ? static_cast<char>(text[0].unicode())
                                                        : fallback;
}

char tableFileDecimalSeparator(const QLocale& locale) {
    const char separator = asciiSeparator(locale.decimalPoint(), '.');
    return separator == ',' ? ',' : '.';
}

}  // namespace varnello
