/*
 * Turns the bytes of a CSV file into UTF-8 text. A UTF-16 byte order mark selects UTF-16 decoding.
 * Otherwise any NUL byte rejects the bytes and a UTF-8 byte order mark is dropped. The rest is
 * kept as it stands when validUtf8Prefix accepts all of it, or converted from Windows-1252 when it
 * does not.
 */
#include <cstring>

#include "common/Cp1252.h"
#include "common/Error.h"
#include "import/csv/CsvReader.h"

namespace varnello::csv {

namespace {

// The failure for NUL bytes, found either raw or as a decoded UTF-16 unit.
constexpr const char* kNotText = "it is not a workbook or text file";

// The length of the well-formed UTF-8 at the start of the bytes: shortest forms only, no
// surrogates, nothing past U+10FFFF.
size_t validUtf8Prefix(std::span<const uint8_t> bytes) {
    const uint8_t* p = bytes.data();
    const uint8_t* end = p + bytes.size();
    while (p < end) {
        // Eight ASCII bytes at a time: most CSV text is ASCII.
        if (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            // Eight bytes with every high bit clear are all ASCII. memcpy reads the word with no
            // alignment requirement.
            if ((word & 0x8080808080808080ull) == 0) {
                p += 8;
                continue;
            }
        }
        const uint8_t lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        size_t length;
        // Narrowing the second byte's range refuses overlong forms (E0, F0), surrogates (ED) and
        // code points past U+10FFFF (F4). Leads C0, C1 and F5 to FF fall to the break below.
        uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            break;
        }
        // A sequence cut short by the end of the bytes is invalid too, so the prefix stops before
        // it.
        if (static_cast<size_t>(end - p) < length || p[1] < low || p[1] > high) break;
        bool ok = true;
        for (size_t i = 2; i < length; ++i)
            ok = ok && (p[i] & 0xC0) == 0x80;
        if (!ok) break;
        p += length;
    }
    return static_cast<size_t>(p - bytes.data());
}

std::string utf16ToUtf8(std::span<const uint8_t> bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0) throw Error("the UTF-16 text ends in half a character");
    std::string out;
    out.reserve(bytes.size());
    const auto unit = [&](size_t i) -> char32_t {
        return bigEndian ? (bytes[i] << 8 | bytes[i + 1]) : (bytes[i + 1] << 8 | bytes[i]);
    };
    for (size_t i = 0; i < bytes.size(); i += 2) {
        char32_t c = unit(i);
        // A high surrogate joins a following low one. D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. An unpaired half stays in the surrogate range and fails the check
        // below.
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t next = unit(i + 2);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
                i += 2;
            }
        }
        if (c >= 0xD800 && c <= 0xDFFF) throw Error("the UTF-16 text holds a broken character");
        if (c == 0) throw Error(kNotText);
        appendUtf8(out, c);
    }
    return out;
}

}  // namespace

std::string decodeCsvText(std::span<const uint8_t> bytes) {
    const auto startsWith = [&](std::initializer_list<uint8_t> mark) {
        return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
    };
    if (startsWith({0xFF, 0xFE})) return utf16ToUtf8(bytes.subspan(2), false);
    if (startsWith({0xFE, 0xFF})) return utf16ToUtf8(bytes.subspan(2), true);
    // This check must come after the UTF-16 marks, because UTF-16 text is full of zero bytes.
    if (std::memchr(bytes.data(), 0, bytes.size()) != nullptr) throw Error(kNotText);
    if (startsWith({0xEF, 0xBB, 0xBF})) bytes = bytes.subspan(3);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A single invalid sequence anywhere sends the whole text to Windows-1252, not just the bytes
    // from that point on.
    if (validUtf8Prefix(bytes) == bytes.size()) return std::string(text);
    return cp1252ToUtf8(text);
}

}  // namespace varnello::csv
