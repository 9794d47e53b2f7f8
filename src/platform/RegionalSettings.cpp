#include "platform/RegionalSettings.h"

#include <QLocale>
#include <QRegularExpression>
#include <QString>

#include "platform/TableText.h"

namespace varnello {

char asciiSeparator(const QString& text, char fallback) {
    return text.size() == 1 && text[0].unicode() < 0x80 ? static_cast<char>(text[0].unicode())
                                                        : fallback;
}

namespace {

// A Qt date or time pattern in the letters the tables convert with: no time zone, no weekday
// names, and months as numbers (typed dates are numbers).
std::string tablePattern(const QString& pattern) {
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\'') quoted = !quoted;
        qsizetype run = 1;
        while (!quoted && i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        if (quoted || run == 1 || (c != u'M' && c != u'd')) {
            if (quoted || c != u't') result += QString(run, c);
        } else if (c == u'M') {
            result += QStringLiteral("MM");  // MMM and MMMM are month names
        } else if (run <= 2) {
            result += QString(run, c);  // d and dd; ddd and dddd are weekday names
        }
        i += run - 1;
    }
    // Bidirectional marks order a date's parts for right-to-left text; shown left to right, in
    // the grids and on the chart alike, they would scramble it ("2021/1/ 4").
    static const QRegularExpression kBidiMarks(
        QStringLiteral("[\\x{200E}\\x{200F}\\x{061C}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
    result.remove(kBidiMarks);
    // A time zone leaves its brackets behind, as in "H:mm:ss (t)", and blanks in a row.
    result.remove(QStringLiteral("()"));
    result.remove(QStringLiteral("[]"));
    while (result.contains(QStringLiteral("  ")))
        result.replace(QStringLiteral("  "), QStringLiteral(" "));
    // A weekday name leaves its separator behind, as in "dddd, d MMMM yyyy".
    result = result.trimmed();
    while (!result.isEmpty() && !result[0].isLetter())
        result.remove(0, 1);
    return toCoreText(result.trimmed());
}

}  // namespace

RegionalFormats regionalFormatsOf(const QLocale& locale) {
    RegionalFormats formats;
    formats.decimalSeparator = asciiSeparator(locale.decimalPoint(), '.');
    formats.thousandsSeparator = asciiSeparator(locale.groupSeparator(), ' ');
    if (formats.thousandsSeparator == formats.decimalSeparator) {
        formats.thousandsSeparator = formats.decimalSeparator == ',' ? '.' : ',';
    }
    formats.shortDate = tablePattern(locale.dateFormat(QLocale::ShortFormat));
    formats.longTime = tablePattern(locale.timeFormat(QLocale::LongFormat));
    formats.shortTime = tablePattern(locale.timeFormat(QLocale::ShortFormat));
    return formats;
}

RegionalFormats systemRegionalFormats() {
    return regionalFormatsOf(QLocale::system());
}

char tableFileDecimalSeparator(const QLocale& locale) {
    const char separator = asciiSeparator(locale.decimalPoint(), '.');
    return separator == ',' ? ',' : '.';
}

}  // namespace varnello
