#pragma once

#include <string>
#include <string_view>

namespace varnello {

// Single-byte code pages of old workbooks (the Windows, DOS and Mac code pages by their
// Windows numbers; 32768 is Mac Roman and 32769 Windows-1252 as some writers number them).

// Whether text of the code page can be converted exactly.
bool isKnownCodePage(int codePage);

// The code point of a byte; an unknown code page reads as Windows-1252. Bytes below 0x80
// are ASCII in every code page handled here.
char32_t codePageToUnicode(int codePage, unsigned char byte);

// Appends the UTF-8 form of code-page bytes.
void appendCodePageAsUtf8(std::string& out, int codePage, std::string_view bytes);

}  // namespace varnello
