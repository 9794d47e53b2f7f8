#include "platform/TableText.h"

#include "common/Cp1252.h"

namespace varnello {

QString fromTableText(std::string_view bytes) {
    const std::string utf8 = cp1252ToUtf8(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string toTableText(const QString& text) {
    return utf8ToCp1252(text.toStdString());
}

}  // namespace varnello
