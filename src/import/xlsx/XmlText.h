#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace varnello::xlsx {

// XML's white space: blank, tab, carriage return, line feed.
inline bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

inline std::string_view trimmedXmlSpace(std::string_view text) {
    while (!text.empty() && isXmlSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isXmlSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// An element's or attribute's name without its namespace prefix ("x:row" is "row").
inline std::string_view localName(const char* name) {
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

// Whether an element's or attribute's name, without its namespace prefix, is `want`: the
// unprefixed names that most writers use compare without a search for the prefix.
inline bool isNamed(const char* name, const char* want) {
    const char* n = name;
    const char* w = want;
    while (*w && *n == *w) {
        ++n;
        ++w;
    }
    if (*w == '\0' && *n == '\0') return true;
    for (const char* p = name; *p; ++p) {
        if (*p == ':') return std::strcmp(p + 1, want) == 0;
    }
    return false;
}

// The first child element of a local name, or an empty node.
pugi::xml_node childNamed(pugi::xml_node parent, std::string_view name);
// The attribute of a local name, or an empty attribute.
pugi::xml_attribute attributeNamed(pugi::xml_node node, std::string_view name);

// Appends the text of a string item (a shared string or an inline string): its own text or
// its rich-text runs joined, phonetic runs left out, the _xHHHH_ escapes of characters that
// XML cannot carry decoded. Fails when the text is longer than maxUnits UTF-16 units.
// Fails when a text is longer than maxUnits UTF-16 units (a cell holds 32,767).
void checkTextLength(std::string_view text, uint64_t maxUnits, std::string_view part);

void appendStringItem(pugi::xml_node item, std::string& out, uint64_t maxUnits,
                      std::string_view part);

}  // namespace varnello::xlsx
