#pragma once

#include <array>
#include <string>
#include <string_view>

namespace varnello {

// Single-byte code pages of old workbooks (the Windows, DOS and Mac code pages by their
// Windows numbers; 32768 is Mac Roman and 32769 Windows-1252 as some writers number them).

// The code points of the bytes 0x80 to 0xFF of a code page; an unknown code page reads as
// Windows-1252. Bytes below 0x80 are ASCII in every code page handled here.
const std::array<char16_t, 128>& codePageUpperHalf(int codePage);

// Appends the UTF-8 form of code-page bytes.
void appendCodePageAsUtf8(std::string& out, int codePage, std::string_view bytes);

}  // namespace varnello
