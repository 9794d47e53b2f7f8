#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace varnello {

// String fields hold Windows-1252 bytes; these convert them at the Qt edge. Characters the
// code page lacks become '?'.
QString fromTableText(std::string_view bytes);
std::string toTableText(const QString& text);

}  // namespace varnello
