/*
 * Finds the table of upper-half code points for a code page. Alternate numbers are first mapped to
 * the ones the tables use, and an unknown page falls back to Windows-1252. appendCodePageAsUtf8
 * copies ASCII bytes and maps the rest through that table into UTF-8.
 */
#include "common/CodePages.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/Cp1252.h"

namespace varnello {

namespace {

struct CodePageTable {
    int number;
    std::array<char16_t, 128> high;  // bytes 0x80 to 0xFF
};

constexpr CodePageTable kTables[] = {
#include "common/CodePageTables.inc"
};

int canonical(int codePage) {
    switch (codePage) {
        case 32768:
            return 10000;
        case 32769:
            return 1252;
        case 367:
            return 1252;  // US-ASCII: the lower half is all it uses
        default:
            return codePage;
    }
}

const CodePageTable* findTable(int codePage) {
    const int number = canonical(codePage);
    const auto it = std::find_if(std::begin(kTables), std::end(kTables),
                                 [&](const CodePageTable& t) { return t.number == number; });
    return it == std::end(kTables) ? nullptr : &*it;
}

}  // namespace

const std::array<char16_t, 128>& codePageUpperHalf(int codePage) {
    if (const CodePageTable* table = findTable(codePage)) return table->high;
    // The lookup is a linear scan that takes the first match, and this fallback relies on the
    // table list holding 1252.
    return findTable(1252)->high;
}

void appendCodePageAsUtf8(std::string& out, int codePage, std::string_view bytes) {
    const std::array<char16_t, 128>& upper = codePageUpperHalf(codePage);
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            // A byte of 0x80 or more indexes the table at byte - 0x80, so 0xFF reads entry 127.
            appendUtf8(out, upper[byte - 0x80]);
        }
    }
}

}  // namespace varnello
