#pragma once

#include <string>
#include <string_view>

namespace varnello {

// String fields hold Windows-1252 bytes; these convert at the edges (CSV, Qt, UTF-8 files).

// The Unicode code point of a Windows-1252 byte. The five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value.
char32_t cp1252ToUnicode(unsigned char byte);

// The Windows-1252 byte of a code point, or -1 when the code page has none.
int unicodeToCp1252(char32_t codePoint);

std::string cp1252ToUtf8(std::string_view bytes);

// Converts UTF-8 to Windows-1252; characters without a byte become '?'.
std::string utf8ToCp1252(std::string_view utf8);

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace varnello
