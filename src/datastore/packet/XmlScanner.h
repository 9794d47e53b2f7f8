#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/TableBytes.h"

namespace varnello {

// Quotes a name or value from a file, as UTF-8, for a message, cut to a readable length
// (never inside a character).
inline std::string quoted(std::string_view utf8) {
    size_t cut = 40;
    if (utf8.size() > cut) {
        while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
            --cut;
    }
    std::string out = "'";
    out.append(utf8.substr(0, cut));
    if (utf8.size() > cut) out += "...";
    out += "'";
    return out;
}

// One attribute of a tag, its value as in the file (references not yet replaced).
struct XmlAttribute {
    std::string_view name;
    std::string_view value;
};

// Scans the XML of a file held whole in memory: the declaration, start and end tags with
// their attributes, comments, processing instructions and CDATA sections, and the entity and
// character references of values. It knows nothing of what the elements mean; views it hands
// out point into the text. Failures go to throwInvalidPacket with the line and column.
class XmlScanner {
  public:
    XmlScanner(std::string_view text, std::string_view fileName)
        : begin_(text.data()),
          p_(text.data()),
          end_(text.data() + text.size()),
          fileName_(fileName) {}

    // Fails with "<file> is not a valid data packet: <what> (line L, column C)".
    [[noreturn]] void fail(std::string_view what) const;

    // The start of the document: white space, an optional declaration (whose encoding
    // "UTF-8" switches values to UTF-8), comments and processing instructions, then the start
    // tag of the root element, which it reads; `expected` names that element in messages.
    void readRootStartTag(std::string_view expected);
    // After the root element `root`: only white space, comments and processing instructions.
    void expectEnd(std::string_view root);

    // The tag read last: its name, attributes and whether it closed itself ("<A/>").
    std::string_view tag() const { return tag_; }
    const std::vector<XmlAttribute>& attributes() const { return attributes_; }
    bool selfClosing() const { return selfClosing_; }
    const XmlAttribute* attribute(std::string_view name) const {
        for (const XmlAttribute& a : attributes_) {
            if (a.name == name) return &a;
        }
        return nullptr;
    }

    // Moves to the next child element of `parent` and reads its start tag; returns false when
    // it meets (and reads) the end tag of `parent` instead. Text, comments, processing
    // instructions and CDATA sections between the children are skipped.
    bool nextChild(std::string_view parent);
    // Skips the content and end tag of the element whose start tag was read last.
    void skipContent();

    // Where the scan stands, to go over a stretch of the document twice.
    const char* position() const { return p_; }
    void rewind(const char* position) { p_ = position; }

    // A value with its entities and character references replaced and, in UTF-8 mode, its
    // multi-byte sequences decoded, one byte per character (see decodeInto). Returns `raw`
    // itself when nothing needs replacing, otherwise the text written into `out`.
    std::string_view decode(std::string_view raw, std::string& out) const {
        return needsDecoding(raw) ? decodeInto(raw, out) : raw;
    }
    // A value as the file spells it, but 7-bit ASCII: every character beyond it becomes a
    // decimal character reference (in UTF-8 mode of the whole character, otherwise of the
    // byte). Returns `raw` itself when it is ASCII already.
    std::string_view asciiText(std::string_view raw, std::string& out) const;
    // Text as the file spells it, as UTF-8 for a message: the file's bytes are UTF-8 in UTF-8
    // mode, otherwise the tables' code page.
    std::string messageText(std::string_view raw) const {
        return utf8_ ? std::string(raw) : tableBytesToUtf8(raw);
    }

  private:
    static constexpr bool isSpace(char c) { return static_cast<unsigned char>(c) <= 32; }
    // The characters that end a name, as a table: names are scanned a character at a time.
    static constexpr std::array<bool, 256> kEndsName = [] {
        std::array<bool, 256> ends{};
        for (int c = 0; c <= 32; ++c)
            ends[static_cast<size_t>(c)] = true;
        for (char c : std::string_view("/>=<\"'?"))
            ends[static_cast<unsigned char>(c)] = true;
        return ends;
    }();
    static constexpr bool endsName(char c) { return kEndsName[static_cast<unsigned char>(c)]; }

    bool atEnd() const { return p_ == end_; }
    bool startsWith(std::string_view s) const {
        return static_cast<size_t>(end_ - p_) >= s.size() &&
               std::memcmp(p_, s.data(), s.size()) == 0;
    }
    void skipSpace() {
        while (p_ != end_ && isSpace(*p_))
            ++p_;
    }
    std::string_view readName() {
        const char* start = p_;
        while (p_ != end_ && !endsName(*p_))
            ++p_;
        return {start, static_cast<size_t>(p_ - start)};
    }
    void skipPast(std::string_view terminator, const char* what);
    void skipMisc();
    void readDeclaration();
    void readStartTag();
    void readAttribute(std::string_view element, std::vector<XmlAttribute>& attributes);

    bool needsDecoding(std::string_view raw) const {
        for (char c : raw) {
            if (c == '&' || (utf8_ && (static_cast<unsigned char>(c) & 0x80) != 0)) return true;
        }
        return false;
    }
    std::string_view decodeInto(std::string_view raw, std::string& out) const;

    const char* begin_;
    const char* p_;
    const char* end_;
    std::string_view fileName_;
    bool utf8_ = false;

    std::string_view tag_;
    std::vector<XmlAttribute> attributes_;
    bool selfClosing_ = false;
};

// --- the scanning that every row goes through, kept where the compiler can inline it -----

inline void XmlScanner::readAttribute(std::string_view element,
                                      std::vector<XmlAttribute>& attributes) {
    const std::string_view name = readName();
    if (name.empty()) {
        fail("unexpected character " + quoted(messageText(std::string_view(p_, 1))) +
             " in the tag " + quoted(messageText(element)));
    }
    skipSpace();
    if (atEnd() || *p_ != '=') {
        fail("expected '=' after the attribute name " + quoted(messageText(name)));
    }
    ++p_;
    skipSpace();
    if (atEnd() || (*p_ != '"' && *p_ != '\'')) {
        fail("expected a quoted value for the attribute " + quoted(messageText(name)));
    }
    const char quote = *p_++;
    // Most values are short: look at a few characters before handing the rest to memchr.
    const char* close = p_;
    const char* const near = p_ + std::min<std::ptrdiff_t>(end_ - p_, 24);
    while (close != near && *close != quote)
        ++close;
    if (close == near) {
        close =
            static_cast<const char*>(std::memchr(close, quote, static_cast<size_t>(end_ - close)));
    }
    if (close == nullptr) {
        fail("the value of the attribute " + quoted(messageText(name)) + " is not closed");
    }
    attributes.push_back({name, {p_, static_cast<size_t>(close - p_)}});
    p_ = close + 1;
}

inline void XmlScanner::readStartTag() {
    ++p_;
    tag_ = readName();
    if (tag_.empty()) fail("expected an element name after '<'");
    attributes_.clear();
    for (;;) {
        skipSpace();
        if (atEnd()) fail("the file ends inside the tag " + quoted(messageText(tag_)));
        if (*p_ == '>') {
            ++p_;
            selfClosing_ = false;
            return;
        }
        if (*p_ == '/') {
            ++p_;
            if (atEnd() || *p_ != '>') {
                fail("expected '>' after '/' in the tag " + quoted(messageText(tag_)));
            }
            ++p_;
            selfClosing_ = true;
            return;
        }
        readAttribute(tag_, attributes_);
    }
}

inline bool XmlScanner::nextChild(std::string_view parent) {
    for (;;) {
        const auto* lt =
            p_ != end_ && *p_ == '<'
                ? p_
                : static_cast<const char*>(std::memchr(p_, '<', static_cast<size_t>(end_ - p_)));
        if (lt == nullptr) {
            p_ = end_;
            fail("the file ends inside the element " + quoted(messageText(parent)));
        }
        p_ = lt;
        if (startsWith("</")) {
            p_ += 2;
            const std::string_view name = readName();
            skipSpace();
            if (atEnd() || *p_ != '>') fail("expected '>' to end the tag </" + std::string(name));
            if (name != parent) {
                fail("expected the end of " + quoted(messageText(parent)) + ", found the end of " +
                     quoted(messageText(name)));
            }
            ++p_;
            return false;
        }
        if (startsWith("<!--")) {
            skipPast("-->", "a comment");
        } else if (startsWith("<?")) {
            skipPast("?>", "a processing instruction");
        } else if (startsWith("<![CDATA[")) {
            skipPast("]]>", "a CDATA section");
        } else if (startsWith("<!")) {
            fail("unexpected markup '<!' inside " + quoted(messageText(parent)));
        } else {
            readStartTag();
            return true;
        }
    }
}

}  // namespace varnello
