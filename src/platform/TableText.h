#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "datastore/FieldDef.h"

namespace varnello {

// The one crossing between the core's text and Qt's Unicode. String-field values and field
// names are table bytes (Windows-1252); every other core text (messages, number and date-time
// texts, regional formats, sheet names, paths) is UTF-8 and never passes the code page.

// Table bytes to and from Qt; characters the code page lacks become '?'.
QString fromTableText(std::string_view bytes);
std::string toTableText(const QString& text);

// UTF-8 core text to and from Qt.
QString fromCoreText(std::string_view utf8);
std::string toCoreText(const QString& text);

// The text Table reads and writes for a field of a type (asString, displayText, setString):
// table bytes for a String field, UTF-8 core text for the others.
QString fromFieldText(FieldType type, std::string_view text);
std::string toFieldText(FieldType type, const QString& text);

}  // namespace varnello
