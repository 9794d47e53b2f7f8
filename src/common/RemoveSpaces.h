#pragma once

#include <string>

namespace varnello {

// Deletes every space (code 32) from a text; tabs and other characters stay, in order.
void removeSpaces(std::string& text);

}  // namespace varnello
