/*
 * Formats a double with to_chars in its shortest round-trip form. 64 bytes is well above the
 * longest such text.
 */
#include "common/NumberText.h"

#include <charconv>

namespace varnello {

std::string shortestDouble(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace varnello
