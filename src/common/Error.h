#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace varnello {

// An error with the message the user sees; handlers show it as it stands.
class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// Replaces each "%s" of a message pattern, in order, by the next argument.
std::string formatMessage(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace varnello
