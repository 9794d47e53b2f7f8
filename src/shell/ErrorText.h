#pragma once

#include <string>
#include <string_view>

namespace varnello {

// The caption of plain message boxes and of the default error box.
inline constexpr const char* kApplicationTitle = "Varnello";

// A message with a full stop added, unless it is empty or its last character sorts at or
// below "." (so ".", ")" and a blank get none).
std::string withFullStop(std::string_view message);

// The text of the "Application Error" box shown when the start-up fails.
std::string applicationErrorText(std::string_view errorKind, std::string_view moduleName,
                                 std::string_view message);

}  // namespace varnello
