#include "platform/RegionalSettings.h"

#include <QLocale>
#include <QString>

namespace varnello {

char asciiSeparator(const QString& text, char fallback) {
    return text.size() == 1 && text[0].unicode() < 0x80 ? static_cast<char>(text[0].unicode())
                                                        : fallback;
}

namespace {

// A Qt date or time pattern without the time-zone letter, which the tables do not keep.
std::string withoutTimeZone(const QString& pattern) {
    QString result;
    bool quoted = false;
    for (const QChar c : pattern) {
        if (c == u'\'') quoted = !quoted;
        if (!quoted && c == u't') continue;
        result += c;
    }
    return result.trimmed().toStdString();
}

}  // namespace

RegionalFormats regionalFormatsOf(const QLocale& locale) {
    RegionalFormats formats;
    formats.decimalSeparator = asciiSeparator(locale.decimalPoint(), '.');
    formats.thousandsSeparator = asciiSeparator(locale.groupSeparator(), ' ');
    if (formats.thousandsSeparator == formats.decimalSeparator) {
        formats.thousandsSeparator = formats.decimalSeparator == ',' ? '.' : ',';
    }
    formats.shortDate = withoutTimeZone(locale.dateFormat(QLocale::ShortFormat));
    formats.longTime = withoutTimeZone(locale.timeFormat(QLocale::LongFormat));
    return formats;
}

char tableFileDecimalSeparator(const QLocale& locale) {
    const char separator = asciiSeparator(locale.decimalPoint(), '.');
    return separator == ',' ? ',' : '.';
}

}  // namespace varnello
