#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace varnello {

// A private-profile (INI) file: "[Section]" lines followed by "Key=Value" lines. Section and
// key names match without regard to ASCII letter case. Every call opens the file afresh and
// keeps nothing between calls; the file is UTF-8.
class PrivateProfile {
  public:
    explicit PrivateProfile(std::filesystem::path file) : file_(std::move(file)) {}

    const std::filesystem::path& file() const { return file_; }

    // The value of a key: the text after "=", blanks around it removed, then one pair of
    // enclosing single or double quotes removed, cut to 2047 characters. A missing file,
    // section or key gives defaultValue; a key present with an empty value gives "".
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;

    // Sets a key, creating the file, the section or the key when missing and keeping every
    // other line as it stands. The file is replaced atomically. Returns false when the file
    // cannot be written (the old file is then left whole).
    bool writeString(std::string_view section, std::string_view key, std::string_view value) const;

    static constexpr size_t kMaxValueLength = 2047;

  private:
    std::filesystem::path file_;
};

// The parsing rules on a text already read, for the reader above and its fuzz target.
std::string profileValue(std::string_view fileText, std::string_view section, std::string_view key,
                         std::string_view defaultValue);
// The text of a file after setting a key.
std::string profileWithValue(std::string_view fileText, std::string_view section,
                             std::string_view key, std::string_view value);

}  // namespace varnello
