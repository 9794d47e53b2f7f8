/*
 * Converts between Windows-1252 bytes and Unicode, using the 1252 upper half from the code-page
 * tables and encoding or decoding UTF-8 by hand. Bytes and code points below 0x80 map to
 * themselves in both directions.
 */
#include "common/Cp1252.h"

#include <array>

#include "common/CodePages.h"

namespace varnello {

namespace {

const std::array<char16_t, 128>& upperHalf() {
    // The reference is taken once, on the first call. It stays valid because it names an array in
    // a static table.
    static const std::array<char16_t, 128>& upper = codePageUpperHalf(1252);
    return upper;
}

}  // namespace

char32_t cp1252ToUnicode(unsigned char byte) {
    return byte < 0x80 ? byte : upperHalf()[byte - 0x80];
}

int unicodeToCp1252(char32_t codePoint) {
    if (codePoint < 0x80) return static_cast<int>(codePoint);
    const std::array<char16_t, 128>& upper = upperHalf();
    // A linear scan of the 128 entries, in which the first match wins.
    for (size_t i = 0; i < upper.size(); ++i) {
        if (upper[i] == codePoint) return static_cast<int>(0x80 + i);
    }
    return -1;
}

// Writes one to four bytes chosen by range, with the lead byte carrying the length; for example,
// U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes)
        appendUtf8(out, cp1252ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::string utf8ToCp1252(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        char32_t cp = 0;
        size_t len = 1;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            len = 4;
        } else {
            // A byte that cannot lead a sequence becomes '?', and only that byte is skipped.
            out += '?';
            ++i;
            continue;
        }
        bool valid = i + len <= s.size();
        for (size_t k = 1; valid && k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) valid = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // A truncated sequence or a missing continuation byte also yields '?' and advances one
        // byte, so the following bytes are read again as leads. For example, C3 A9 decodes to 0xE9
        // before the byte lookup.
        if (!valid) {
            out += '?';
            ++i;
            continue;
        }
        const int byte = unicodeToCp1252(cp);
        out += byte < 0 ? '?' : static_cast<char>(byte);
        i += len;
    }
    return out;
}

}  // namespace varnello
