#pragma once

#include <string>

namespace varnello {

// The shortest text that reads back as the same double ("0.973619", "1e+16", "-0").
std::string shortestDouble(double value);

}  // namespace varnello
