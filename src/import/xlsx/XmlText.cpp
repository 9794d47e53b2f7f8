/*
 * Finds child elements and attributes by their local name, so any namespace prefix is ignored, and
 * gathers the text of a string item. The item's direct t element, or the t of each r run, is
 * appended to the caller's buffer. The _xHHHH_ escapes in just the appended part are then decoded
 * in place, and that part's length in UTF-16 units is checked against a limit. Only what was
 * appended since the call began is decoded or measured, so anything already in the buffer is left
 * alone.
 */
#include "import/xlsx/XmlText.h"

#include "common/Error.h"

namespace varnello::xlsx {

// Walks the direct children only and skips text and other non-element nodes, so a prefixed name
// such as x:t matches "t"; the first match wins.
pugi::xml_node childNamed(pugi::xml_node parent, std::string_view name) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && localName(child.name()) == name) return child;
    }
    return {};
}

pugi::xml_attribute attributeNamed(pugi::xml_node node, std::string_view name) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        if (localName(a.name()) == name) return a;
    }
    return {};
}

namespace {

// The element's own value is its first text when the parse embedded it (parse_embed_pcdata).
void appendTextElement(pugi::xml_node t, std::string& out) {
    // t.value() holds the first text piece only when the document was parsed with embedded text;
    // the loop then adds any text and CDATA children in document order.
    out += t.value();
    for (pugi::xml_node piece = t.first_child(); piece; piece = piece.next_sibling()) {
        if (piece.type() == pugi::node_pcdata || piece.type() == pugi::node_cdata) {
            out += piece.value();
        }
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Writes a character of the first plane as UTF-8; returns the bytes written.
size_t encodeUtf8(uint32_t code, char* out) {
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (code >> 12));
    out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
}

// Decodes the _xHHHH_ escapes from `from` on, in place (a character never takes more bytes
// than its escape); a lone surrogate becomes U+FFFD.
void decodeEscapes(std::string& text, size_t from) {
    size_t in = text.find("_x", from);
    if (in == std::string::npos) return;
    size_t out = in;
    while (in < text.size()) {
        // An escape is exactly seven bytes: '_', 'x', four hex digits in either case, and '_'.
        // Example: in "a_x0041_b", 'A' is written at out and in moves from 1 to 8, giving "aAb".
        if (text[in] == '_' && in + 6 < text.size() && text[in + 1] == 'x' && text[in + 6] == '_') {
            uint32_t value = 0;
            bool hex = true;
            for (size_t k = in + 2; k < in + 6; ++k) {
                const int digit = hexDigit(text[k]);
                hex = hex && digit >= 0;
                value = value * 16 + static_cast<uint32_t>(digit < 0 ? 0 : digit);
            }
            if (hex) {
                char utf8[3];
                const size_t length =
                    encodeUtf8(value >= 0xD800 && value <= 0xDFFF ? 0xFFFDu : value, utf8);
                // out never passes in, and at most three bytes replace seven, so these writes only
                // overwrite bytes already consumed.
                text.replace(out, length, utf8, length);
                out += length;
                in += 7;
                continue;
            }
        }
        // A malformed escape, such as one with a non-hex digit, is copied through byte by byte.
        text[out++] = text[in++];
    }
    text.resize(out);
}

// UTF-16 units of UTF-8 text: one per character, two for those beyond the first plane.
uint64_t utf16Units(std::string_view text) {
    uint64_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Counts every byte that is not a continuation byte (10xxxxxx), which is one per
        // character; a four-byte lead (0xF0 and up) adds a second unit for the surrogate pair.
        if ((byte & 0xC0) != 0x80) ++units;
        if (byte >= 0xF0) ++units;
    }
    return units;
}

}  // namespace

void appendStringItem(pugi::xml_node item, std::string& out, uint64_t maxUnits,
                      std::string_view part) {
    const size_t start = out.size();
    for (pugi::xml_node child = item.first_child(); child; child = child.next_sibling()) {
        // Children other than t and r, such as phonetic runs, are skipped; an r without a t adds
        // nothing.
        if (child.type() != pugi::node_element) continue;
        const std::string_view name = localName(child.name());
        if (name == "t") {
            appendTextElement(child, out);
        } else if (name == "r") {
            if (pugi::xml_node t = childNamed(child, "t")) appendTextElement(t, out);
        }
    }
    decodeEscapes(out, start);
    checkTextLength(std::string_view(out).substr(start), maxUnits, part);
}

void checkTextLength(std::string_view text, uint64_t maxUnits, std::string_view part) {
    // Most texts are short: their bytes already tell.
    if (text.size() <= maxUnits || utf16Units(text) <= maxUnits) return;
    throw Error(formatMessage("a text in %s is longer than %s characters, the most a cell holds",
                              {part, std::to_string(maxUnits)}));
}

}  // namespace varnello::xlsx
