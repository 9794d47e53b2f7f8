/*
 * Implements the XmlScanner members that work with the whole text: reporting failures with line
 * and column, finding the root start tag past an optional declaration, comments and processing
 * instructions, skipping a complete subtree, and turning attribute text into stored bytes or into
 * plain ASCII. readDeclaration sets utf8_ only when the declared encoding is UTF-8. From then on
 * decodeInto and asciiText read bytes from 0x80 up as UTF-8 sequences instead of single bytes, so
 * the declaration must be read before any attribute is decoded.
 */
#include "datastore/packet/XmlScanner.h"

#include <charconv>
#include <cstdint>

#include "common/AsciiText.h"
#include "common/Cp1252.h"
#include "datastore/packet/DataPacket.h"

namespace varnello {

namespace {

// The byte that stands for a character in a String field: the character itself up to 255
// (so that "&#128;", which the writer makes of byte 128, reads back as that byte), the
// Windows-1252 byte of other characters, '?' for characters the code page lacks.
char storedByte(uint32_t codePoint) {
    // Code points below 256 are the byte itself, so "&#233;" stores byte 233. Larger ones go
    // through unicodeToCp1252, whose negative result means the code page has no byte, and that
    // gives '?'.
    if (codePoint < 256) return static_cast<char>(codePoint);
    const int byte = unicodeToCp1252(codePoint);
    return byte >= 0 ? static_cast<char>(byte) : '?';
}

// The character of the reference at the start of `text` ("&lt;", "&#233;", "&#xE9;", ...)
// and the reference's length; length 0 for no reference.
struct Reference {
    uint32_t character = 0;
    size_t length = 0;
};

Reference readReference(std::string_view text) {
    // Only the first 16 bytes are searched for ';', so a longer run after '&' is never taken as a
    // reference.
    const size_t semicolon = text.substr(0, 16).find(';');
    if (semicolon == std::string_view::npos) return {};
    const std::string_view name = text.substr(1, semicolon - 1);
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
    for (const auto& [entity, character] : kEntities) {
        if (name == entity) return {static_cast<uint32_t>(character), semicolon + 1};
    }
    if (name.size() < 2 || name[0] != '#') return {};
    // Only a lowercase 'x' marks hex: "&#xE9;" gives 0xE9 = 233 with length 6, while "&#XE9;" is
    // no reference.
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return {};
    uint32_t value = 0;
    for (char d : digits) {
        int digit = -1;
        if (d >= '0' && d <= '9') {
            digit = d - '0';
        } else if (hex && d >= 'a' && d <= 'f') {
            digit = d - 'a' + 10;
        } else if (hex && d >= 'A' && d <= 'F') {
            digit = d - 'A' + 10;
        }
        if (digit < 0) return {};
        value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
        // The check runs after every digit, so the value never exceeds 0x10FFFF and the next `* 16
        // + 15` cannot overflow 32 bits.
        if (value > 0x10FFFF) return {};
    }
    return {value, semicolon + 1};
}

// The UTF-8 character at the start of `text` and its length; length 0 when the lead byte
// starts no valid sequence.
Reference readUtf8(std::string_view text) {
    // `text` must not be empty. Continuation bytes, 0xC0, 0xC1 and bytes above 0xF4 start no
    // sequence and give length 0.
    const auto lead = static_cast<unsigned char>(text[0]);
    const size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xC2 && lead <= 0xDF ? 2
                                                         : 0;
    if (length == 0 || text.size() < length) return {};
    // `0x7F >> length` keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. For "é" (C3 A9), 0xC3 & 0x1F = 0x03, and (0x03 << 6) | 0x29 = 0xE9 = 233.
    uint32_t codePoint = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        if ((c & 0xC0) != 0x80) return {};
        codePoint = (codePoint << 6) | (c & 0x3F);
    }
    return {codePoint, length};
}

// Appends a decimal reference; 233 becomes "&#233;".
void appendCharacterReference(uint32_t character, std::string& out) {
    char digits[16];
    out += "&#";
    out.append(digits, std::to_chars(digits, digits + sizeof digits, character).ptr);
    out += ';';
}

}  // namespace

void XmlScanner::fail(std::string_view what) const {
    size_t line = 1;
    const char* lineStart = begin_;
    // Lines are counted up to the current position; the column is 1-based and counts bytes from
    // the start of that line.
    for (const char* q = begin_; q < p_; ++q) {
        if (*q == '\n') {
            ++line;
            lineStart = q + 1;
        }
    }
    throwInvalidPacket(fileName_, std::string(what) + " (line " + std::to_string(line) +
                                      ", column " + std::to_string(p_ - lineStart + 1) + ")");
}

void XmlScanner::readRootStartTag(std::string_view expected) {
    skipSpace();
    if (atEnd() || *p_ != '<') fail("the file does not begin with '<'");
    // The declaration is read only when "<?xml" is followed by a byte that ends the name, so
    // "<?xml-stylesheet ...?>" is left to skipMisc as a processing instruction. `p_ + 5 < end_`
    // ensures that p_[5] can be read.
    if (startsWith("<?xml") && p_ + 5 < end_ && endsName(p_[5])) readDeclaration();
    skipMisc();
    if (atEnd()) fail("the file holds no element");
    // Anything starting with "<!" that is not a comment, such as a DOCTYPE, fails here.
    if (*p_ != '<' || startsWith("<!")) fail("expected the element " + std::string(expected));
    readStartTag();
}

void XmlScanner::expectEnd(std::string_view root) {
    skipMisc();
    if (!atEnd()) fail("there is more after the end of " + std::string(root));
}

void XmlScanner::skipPast(std::string_view terminator, const char* what) {
    const auto rest = std::string_view(p_, static_cast<size_t>(end_ - p_));
    const size_t at = rest.find(terminator);
    if (at == std::string_view::npos) fail(std::string("the file ends inside ") + what);
    p_ += at + terminator.size();
}

// White space, comments and processing instructions before and after the root element.
void XmlScanner::skipMisc() {
    for (;;) {
        skipSpace();
        if (startsWith("<!--")) {
            skipPast("-->", "a comment");
        } else if (startsWith("<?")) {
            skipPast("?>", "a processing instruction");
        } else {
            return;
        }
    }
}

void XmlScanner::readDeclaration() {
    // Steps past "<?xml"; the attributes follow until "?>".
    p_ += 5;
    std::vector<XmlAttribute> attributes;
    for (;;) {
        skipSpace();
        if (atEnd()) fail("the file ends inside the declaration");
        if (startsWith("?>")) {
            p_ += 2;
            break;
        }
        readAttribute("?xml", attributes);
    }
    std::string scratch;
    for (const XmlAttribute& a : attributes) {
        // The encoding name is compared in any ASCII letter case, so "utf-8" also turns UTF-8
        // reading on; any other encoding leaves single-byte reading.
        if (a.name == "encoding" && equalsIgnoringAsciiCase(decode(a.value, scratch), "UTF-8")) {
            utf8_ = true;
        }
    }
}

void XmlScanner::skipContent() {
    if (selfClosing_) return;
    // A stack of open element names: nextChild(name) gives false at the end tag of `name`. For
    // `<A><B/><C>x</C></A>`, the stack goes from A to A, C and back to A, then empties at `</A>`.
    std::vector<std::string_view> open{tag_};
    while (!open.empty()) {
        if (!nextChild(open.back())) {
            open.pop_back();
        } else if (!selfClosing_) {
            open.push_back(tag_);
        }
    }
}

// Unknown entities stay as they stand; a byte that starts no valid UTF-8 sequence is kept as
// it is.
std::string_view XmlScanner::decodeInto(std::string_view raw, std::string& out) const {
    out.clear();
    for (size_t i = 0; i < raw.size();) {
        const auto c = static_cast<unsigned char>(raw[i]);
        Reference r;
        // The two cases never overlap, because '&' is below 0x80. When neither one matches, the
        // byte is copied as it is, so "&foo;" stays five bytes.
        if (c == '&') r = readReference(raw.substr(i));
        // With UTF-8 declared, "caf" followed by C3 A9 decodes to "caf" plus byte 233. Without it,
        // both bytes are kept as they are.
        if (utf8_ && c >= 0x80) r = readUtf8(raw.substr(i));
        if (r.length > 0) {
            out += storedByte(r.character);
            i += r.length;
        } else {
            out += static_cast<char>(c);
            ++i;
        }
    }
    return out;
}

std::string_view XmlScanner::asciiText(std::string_view raw, std::string& out) const {
    size_t i = 0;
    while (i < raw.size() && static_cast<unsigned char>(raw[i]) < 0x80)
        ++i;
    // When the text is all ASCII, the raw view itself is returned and `out` is left untouched.
    if (i == raw.size()) return raw;
    out.assign(raw.substr(0, i));
    while (i < raw.size()) {
        const auto c = static_cast<unsigned char>(raw[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        const Reference r = utf8_ ? readUtf8(raw.substr(i)) : Reference{};
        // Each non-ASCII character becomes a decimal reference, and references already in the text
        // stay as written. Without UTF-8, byte 0xE9 gives "&#233;"; with UTF-8, C3 A9 gives the
        // same reference, while a byte that starts no valid sequence gives a reference to that
        // byte.
        appendCharacterReference(r.length > 0 ? r.character : c, out);
        i += r.length > 0 ? r.length : 1;
    }
    return out;
}

}  // namespace varnello
