#include "shell/ErrorText.h"

namespace varnello {

std::string withFullStop(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

std::string applicationErrorText(std::string_view errorKind, std::string_view moduleName,
                                 std::string_view message) {
    // No code address: on this platform there is no meaningful one to show.
    std::string text = "Exception " + std::string(errorKind) + " in module " +
                       std::string(moduleName) + ".\n" + std::string(message);
    if (message.empty() || message.back() != '.') text += '.';
    return text + "\n";
}

}  // namespace varnello
