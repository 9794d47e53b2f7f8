#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace varnello {

// The options the window program answers on standard output without opening a window or
// needing a display: --help (-h) prints the usage, --version the version. Returns the exit
// code when one of them was given, nothing otherwise (every other argument is left to the
// toolkit, as before).
std::optional<int> answerInformationOptions(const std::vector<std::string>& args,
                                            std::ostream& out);

}  // namespace varnello
