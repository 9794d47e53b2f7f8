/*
 * Converts text between Qt strings and the core's two encodings. Table bytes go through the
 * code-page mapping functions one character at a time, and UTF-8 goes through Qt's own conversion.
 * The field-text pair chooses between these two by the field's type.
 */
#include "platform/TableText.h"

#include "common/Cp1252.h"

namespace varnello {

QString fromTableText(std::string_view bytes) {
    QString text;
    // Each byte becomes exactly one UTF-16 unit, so the string is sized up front and filled
    // through its data pointer.
    text.resize(static_cast<qsizetype>(bytes.size()));
    QChar* out = text.data();
    for (char byte : bytes)
        *out++ = QChar(static_cast<char16_t>(cp1252ToUnicode(static_cast<unsigned char>(byte))));
    return text;
}

std::string toTableText(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t codePoint = text[i].unicode();
        // A valid surrogate pair is joined into one code point and uses up both units. A lone
        // surrogate is looked up on its own.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        const int byte = unicodeToCp1252(codePoint);
        // A negative mapping result means the code page has no byte for the character.
        bytes += byte < 0 ? '?' : static_cast<char>(byte);
    }
    return bytes;
}

QString fromCoreText(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string toCoreText(const QString& text) {
    return text.toStdString();
}

QString fromFieldText(FieldType type, std::string_view text) {
    return type == FieldType::String ? fromTableText(text) : fromCoreText(text);
}

std::string toFieldText(FieldType type, const QString& text) {
    return type == FieldType::String ? toTableText(text) : toCoreText(text);
}

}  // namespace varnello
