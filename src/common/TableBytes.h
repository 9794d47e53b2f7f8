#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/Cp1252.h"

namespace varnello {

// Text in the core: String-field values and field names are table bytes (Windows-1252);
// everything else (messages, number and date-time texts, regional formats, sheet and cell
// texts, paths, settings, the command line and the terminal) is UTF-8. These two are the
// only crossing between the two; the Qt edge builds on them (platform/TableText.h).

inline std::string tableBytesToUtf8(std::string_view bytes) {
    return cp1252ToUtf8(bytes);
}

// Characters the code page lacks become '?'.
inline std::string utf8ToTableBytes(std::string_view utf8) {
    return utf8ToCp1252(utf8);
}

// The table bytes of UTF-8 text that the code page holds exactly in at most `most` bytes;
// nullopt for text the tables cannot hold.
inline std::optional<std::string> heldTableBytes(std::string_view utf8,
                                                 size_t most = std::string::npos) {
    std::string bytes = utf8ToTableBytes(utf8);
    if (bytes.size() > most || tableBytesToUtf8(bytes) != utf8) return std::nullopt;
    return bytes;
}

}  // namespace varnello
