#include "datastore/packet/XmlPacketReader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/AsciiText.h"
#include "common/Cp1252.h"
#include "datastore/packet/DataPacket.h"
#include "datastore/packet/PacketValues.h"

namespace varnello {

namespace {

// White space is any byte up to 32, as in the files this program has always read.
constexpr bool isSpace(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

constexpr bool endsName(char c) {
    return isSpace(c) || c == '/' || c == '>' || c == '=' || c == '<' || c == '"' || c == '\'' ||
           c == '?';
}

// A String field without WIDTH gets room for its longest value in the file, and at least
// the room a binary packet's length byte allows.
constexpr size_t kDefaultStringWidth = 255;

// The byte that stands for a character in a String field: the character itself up to 255
// (so that "&#128;", which the writer makes of byte 128, reads back as that byte), the
// Windows-1252 byte of other characters, '?' for characters the code page lacks.
char storedByte(uint32_t codePoint) {
    if (codePoint < 256) return static_cast<char>(codePoint);
    const int byte = unicodeToCp1252(codePoint);
    return byte >= 0 ? static_cast<char>(byte) : '?';
}

// Quotes a name or value from the file for a message, cut to a readable length.
std::string quoted(std::string_view text) {
    constexpr size_t kMax = 40;
    std::string out = "'";
    out.append(text.substr(0, kMax));
    if (text.size() > kMax) out += "...";
    out += "'";
    return out;
}

struct Attribute {
    std::string_view name;
    std::string_view value;  // as in the file: references not yet replaced
};

struct FileField {
    FieldDef def;
    std::string key;  // the attribute name that holds the field's value in each ROW
    bool widthGiven = true;
    size_t longest = 0;
};

class XmlPacketParser {
  public:
    XmlPacketParser(std::string_view text, std::string_view fileName)
        : begin_(text.data()),
          p_(text.data()),
          end_(text.data() + text.size()),
          fileName_(fileName) {}

    RecordStore parse() {
        skipSpace();
        if (atEnd() || *p_ != '<') fail("the file does not begin with '<'");
        if (startsWith("<?xml") && p_ + 5 < end_ && endsName(p_[5])) readDeclaration();
        skipMisc();
        if (atEnd()) fail("the file holds no element");
        if (*p_ != '<' || startsWith("<!")) fail("expected the element DATAPACKET");
        readStartTag();
        if (tag_ != "DATAPACKET") fail("the first element is " + quoted(tag_) + ", not DATAPACKET");
        if (!selfClosing_) {
            while (nextChild("DATAPACKET")) {
                if (tag_ == "METADATA") {
                    readMetadata();
                } else if (tag_ == "ROWDATA") {
                    readRowData();
                } else {
                    skipContent();
                }
            }
        }
        skipMisc();
        if (!atEnd()) fail("there is more after the end of DATAPACKET");
        if (!fieldsSeen_) fail("the file has no field list (METADATA with FIELDS)");
        if (!store_) createStore();
        store_->changeLog() = std::move(log_);
        return std::move(*store_);
    }

  private:
    // --- errors -----------------------------------------------------------------------

    [[noreturn]] void fail(std::string_view what) const {
        size_t line = 1;
        const char* lineStart = begin_;
        for (const char* q = begin_; q < p_; ++q) {
            if (*q == '\n') {
                ++line;
                lineStart = q + 1;
            }
        }
        throwInvalidPacket(fileName_, std::string(what) + " (line " + std::to_string(line) +
                                          ", column " + std::to_string(p_ - lineStart + 1) + ")");
    }

    // --- characters and markup --------------------------------------------------------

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
    void skipPast(std::string_view terminator, const char* what) {
        const auto rest = std::string_view(p_, static_cast<size_t>(end_ - p_));
        const size_t at = rest.find(terminator);
        if (at == std::string_view::npos) fail(std::string("the file ends inside ") + what);
        p_ += at + terminator.size();
    }
    // White space, comments and processing instructions before and after the root element.
    void skipMisc() {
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

    // Reads name="value" or name='value' into attributes.
    void readAttribute(std::string_view element, std::vector<Attribute>& attributes) {
        const std::string_view name = readName();
        if (name.empty()) {
            fail("unexpected character " + quoted(std::string_view(p_, 1)) + " in the tag " +
                 quoted(element));
        }
        skipSpace();
        if (atEnd() || *p_ != '=') fail("expected '=' after the attribute name " + quoted(name));
        ++p_;
        skipSpace();
        if (atEnd() || (*p_ != '"' && *p_ != '\'')) {
            fail("expected a quoted value for the attribute " + quoted(name));
        }
        const char quote = *p_++;
        const auto* close =
            static_cast<const char*>(std::memchr(p_, quote, static_cast<size_t>(end_ - p_)));
        if (close == nullptr) fail("the value of the attribute " + quoted(name) + " is not closed");
        attributes.push_back({name, {p_, static_cast<size_t>(close - p_)}});
        p_ = close + 1;
    }

    // The declaration <?xml ... ?>; encoding="UTF-8" switches the values to UTF-8.
    void readDeclaration() {
        p_ += 5;
        std::vector<Attribute> attributes;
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
        for (const Attribute& a : attributes) {
            if (a.name == "encoding" &&
                equalsIgnoringAsciiCase(decode(a.value, scratch), "UTF-8")) {
                utf8_ = true;
            }
        }
    }

    // Reads the start tag at p_ into tag_, attributes_ and selfClosing_.
    void readStartTag() {
        ++p_;
        tag_ = readName();
        if (tag_.empty()) fail("expected an element name after '<'");
        attributes_.clear();
        for (;;) {
            skipSpace();
            if (atEnd()) fail("the file ends inside the tag " + quoted(tag_));
            if (*p_ == '>') {
                ++p_;
                selfClosing_ = false;
                return;
            }
            if (*p_ == '/') {
                ++p_;
                if (atEnd() || *p_ != '>')
                    fail("expected '>' after '/' in the tag " + quoted(tag_));
                ++p_;
                selfClosing_ = true;
                return;
            }
            readAttribute(tag_, attributes_);
        }
    }

    // Moves to the next child element of `parent` and reads its start tag; returns false when
    // it meets (and reads) the end tag of `parent` instead. Text, comments, processing
    // instructions and CDATA sections between the children are skipped.
    bool nextChild(std::string_view parent) {
        for (;;) {
            const auto* lt =
                static_cast<const char*>(std::memchr(p_, '<', static_cast<size_t>(end_ - p_)));
            if (lt == nullptr) {
                p_ = end_;
                fail("the file ends inside the element " + quoted(parent));
            }
            p_ = lt;
            if (startsWith("</")) {
                p_ += 2;
                const std::string_view name = readName();
                skipSpace();
                if (atEnd() || *p_ != '>')
                    fail("expected '>' to end the tag </" + std::string(name));
                if (name != parent) {
                    fail("expected the end of " + quoted(parent) + ", found the end of " +
                         quoted(name));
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
                fail("unexpected markup '<!' inside " + quoted(parent));
            } else {
                readStartTag();
                return true;
            }
        }
    }

    // Skips the content and end tag of the element whose start tag was just read.
    void skipContent() {
        if (selfClosing_) return;
        std::vector<std::string_view> open{tag_};
        while (!open.empty()) {
            if (!nextChild(open.back())) {
                open.pop_back();
            } else if (!selfClosing_) {
                open.push_back(tag_);
            }
        }
    }

    const Attribute* attribute(std::string_view name) const {
        for (const Attribute& a : attributes_) {
            if (a.name == name) return &a;
        }
        return nullptr;
    }

    // --- values -----------------------------------------------------------------------

    bool needsDecoding(std::string_view raw) const {
        for (char c : raw) {
            if (c == '&' || (utf8_ && (static_cast<unsigned char>(c) & 0x80) != 0)) return true;
        }
        return false;
    }

    // Replaces entities and character references, and in UTF-8 mode decodes multi-byte
    // sequences, leaving one byte per character. Unknown entities stay as they stand; a
    // byte that starts no valid UTF-8 sequence is kept as it is.
    std::string_view decode(std::string_view raw, std::string& out) const {
        if (!needsDecoding(raw)) return raw;
        out.clear();
        for (size_t i = 0; i < raw.size();) {
            const auto c = static_cast<unsigned char>(raw[i]);
            if (c == '&') {
                if (const auto length = replaceReference(raw.substr(i), out)) {
                    i += length;
                } else {
                    out += '&';
                    ++i;
                }
            } else if (utf8_ && c >= 0x80) {
                i += decodeUtf8(raw.substr(i), out);
            } else {
                out += static_cast<char>(c);
                ++i;
            }
        }
        return out;
    }

    // Appends the character of the reference at the start of `text` ("&lt;", "&#233;",
    // "&#xE9;", ...) and returns the reference's length, or returns 0 for no reference.
    static size_t replaceReference(std::string_view text, std::string& out) {
        const size_t semicolon = text.substr(0, 16).find(';');
        if (semicolon == std::string_view::npos) return 0;
        const std::string_view name = text.substr(1, semicolon - 1);
        static constexpr std::pair<std::string_view, char> kEntities[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
        for (const auto& [entity, character] : kEntities) {
            if (name == entity) {
                out += character;
                return semicolon + 1;
            }
        }
        if (name.size() < 2 || name[0] != '#') return 0;
        const bool hex = name[1] == 'x';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty()) return 0;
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
            if (digit < 0) return 0;
            value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
            if (value > 0x10FFFF) return 0;
        }
        out += storedByte(value);
        return semicolon + 1;
    }

    // Appends the byte of the UTF-8 character at the start of `text`; returns its length.
    static size_t decodeUtf8(std::string_view text, std::string& out) {
        const auto lead = static_cast<unsigned char>(text[0]);
        const size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                              : lead >= 0xE0 && lead <= 0xEF ? 3
                              : lead >= 0xC2 && lead <= 0xDF ? 2
                                                             : 0;
        if (length == 0 || text.size() < length) {
            out += static_cast<char>(lead);
            return 1;
        }
        uint32_t codePoint = lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[k]);
            if ((c & 0xC0) != 0x80) {
                out += static_cast<char>(lead);
                return 1;
            }
            codePoint = (codePoint << 6) | (c & 0x3F);
        }
        out += storedByte(codePoint);
        return length;
    }

    // --- the packet -------------------------------------------------------------------

    void readMetadata() {
        if (metadataSeen_) fail("a second METADATA");
        if (rowDataSeen_) fail("METADATA comes after ROWDATA");
        metadataSeen_ = true;
        if (selfClosing_) return;
        while (nextChild("METADATA")) {
            if (tag_ == "FIELDS") {
                readFields();
            } else if (tag_ == "PARAMS") {
                readParams();
            } else {
                skipContent();
            }
        }
    }

    void readFields() {
        if (fieldsSeen_) fail("a second FIELDS");
        fieldsSeen_ = true;
        if (selfClosing_) return;
        while (nextChild("FIELDS")) {
            if (tag_ == "FIELD") readField();
            skipContent();
        }
    }

    void readField() {
        const Attribute* attrname = attribute("attrname");
        if (attrname == nullptr) attrname = attribute("tagname");
        if (attrname == nullptr) fail("a FIELD has neither attrname nor tagname");
        FileField field;
        field.key = std::string(attrname->value);
        const Attribute* fieldname = attribute("fieldname");
        field.def.name = decode((fieldname != nullptr ? fieldname : attrname)->value, scratch_);

        const Attribute* fieldtype = attribute("fieldtype");
        if (fieldtype == nullptr) fail("the FIELD " + quoted(field.def.name) + " has no fieldtype");
        const std::string_view word = decode(fieldtype->value, scratch_);
        static constexpr std::pair<std::string_view, FieldType> kTypes[] = {
            {"string", FieldType::String},
            {"i4", FieldType::Integer},
            {"r8", FieldType::Float},
            {"dateTime", FieldType::DateTime}};
        const auto type = std::find_if(std::begin(kTypes), std::end(kTypes), [&](const auto& t) {
            return equalsIgnoringAsciiCase(t.first, word);
        });
        if (type == std::end(kTypes)) {
            fail("the FIELD " + quoted(field.def.name) + " has the type " + quoted(word) +
                 ", which no table of this program holds");
        }
        field.def.type = type->second;
        if (field.def.type == FieldType::String) {
            const Attribute* width = attribute("WIDTH");
            const std::optional<int32_t> n =
                width != nullptr ? parseIntegerText(decode(width->value, scratch_)) : std::nullopt;
            field.widthGiven = n.has_value() && *n >= 0;
            if (field.widthGiven) {
                field.def.size =
                    static_cast<int>(std::min<int64_t>(*n, RecordLayout::kMaxStringWidth));
            }
        }
        fields_.push_back(std::move(field));
    }

    void readParams() {
        if (const Attribute* changeLog = attribute("CHANGE_LOG")) {
            readChangeLog(decode(changeLog->value, scratch_));
        }
        skipContent();
    }

    // Unsigned decimal numbers separated by blanks, three to an entry; a last, incomplete
    // entry is dropped.
    void readChangeLog(std::string_view text) {
        std::vector<uint32_t> numbers;
        size_t i = 0;
        while (i < text.size()) {
            if (isSpace(text[i])) {
                ++i;
                continue;
            }
            uint64_t value = 0;
            const size_t start = i;
            for (; i < text.size() && !isSpace(text[i]); ++i) {
                const char d = text[i];
                if (d < '0' || d > '9' ||
                    (value = value * 10 + static_cast<uint64_t>(d - '0')) > UINT32_MAX) {
                    fail("CHANGE_LOG holds " + quoted(text.substr(start, 20)) +
                         ", which is not a record number");
                }
            }
            numbers.push_back(static_cast<uint32_t>(value));
        }
        log_.reserve(numbers.size() / 3);
        for (size_t k = 0; k + 2 < numbers.size(); k += 3)
            log_.push_back({numbers[k], numbers[k + 1], numbers[k + 2]});
    }

    void readRowData() {
        if (!fieldsSeen_) fail("ROWDATA comes before the field list");
        if (rowDataSeen_) fail("a second ROWDATA");
        rowDataSeen_ = true;
        if (selfClosing_) {
            createStore();
            return;
        }
        const bool measure = std::any_of(fields_.begin(), fields_.end(),
                                         [](const FileField& f) { return !f.widthGiven; });
        if (measure) {
            const char* start = p_;
            readRows(true);
            p_ = start;
        }
        createStore();
        readRows(false);
    }

    void createStore() {
        FieldList list;
        for (FileField& field : fields_) {
            if (!field.widthGiven) {
                field.def.size = static_cast<int>(std::min<size_t>(
                    std::max(field.longest, kDefaultStringWidth), RecordLayout::kMaxStringWidth));
            }
            list.push_back(field.def);
        }
        store_.emplace(std::move(list));
    }

    // Every element whose name begins with "ROW" is one record version; with `measureOnly`
    // only the longest value of each String field without WIDTH is noted.
    void readRows(bool measureOnly) {
        while (nextChild("ROWDATA")) {
            if (tag_.starts_with("ROW")) {
                if (measureOnly) {
                    measureRow();
                } else {
                    readRow();
                }
            }
            skipContent();
        }
    }

    // The field whose values an attribute holds, trying the field after the last one first,
    // since rows list their fields in field order.
    int fieldOf(std::string_view attributeName, size_t hint) const {
        if (hint < fields_.size() && fields_[hint].key == attributeName)
            return static_cast<int>(hint);
        for (size_t f = 0; f < fields_.size(); ++f) {
            if (fields_[f].key == attributeName) return static_cast<int>(f);
        }
        return -1;
    }

    uint8_t rowState(std::string_view raw) {
        const std::optional<int32_t> state =
            raw.empty() || raw.find_first_not_of("0123456789") != std::string_view::npos
                ? std::nullopt
                : parseIntegerText(raw);
        if (!state || *state > 255)
            fail("RowState " + quoted(raw) + " is not a number from 0 to 255");
        return static_cast<uint8_t>(*state);
    }

    void measureRow() {
        for (const Attribute& a : attributes_) {
            const int f = fieldOf(a.name, 0);
            if (f < 0) continue;
            FileField& field = fields_[static_cast<size_t>(f)];
            if (!field.widthGiven)
                field.longest = std::max(field.longest, decode(a.value, scratch_).size());
        }
    }

    void readRow() {
        RecordStore& store = *store_;
        const RecordLayout& layout = store.layout();
        const uint32_t version = store.addVersion(0);
        std::byte* record = store.record(version);
        size_t hint = 0;
        for (const Attribute& a : attributes_) {
            if (a.name == "RowState") {
                store.setRowState(version, rowState(decode(a.value, scratch_)));
                continue;
            }
            const int found = fieldOf(a.name, hint);
            if (found < 0) continue;
            const auto f = static_cast<size_t>(found);
            hint = f + 1;
            const std::string_view text = decode(a.value, scratch_);
            switch (fields_[f].def.type) {
                case FieldType::String:
                    layout.setString(record, f, text);
                    break;
                case FieldType::Integer:
                    if (const auto value = parseIntegerText(text))
                        layout.setInteger(record, f, *value);
                    break;
                case FieldType::Float:
                    if (const auto value = parseFloatText(text)) layout.setFloat(record, f, *value);
                    break;
                case FieldType::DateTime:
                    if (const auto value = parseDateTimeText(text)) {
                        layout.setMilliseconds(record, f, *value);
                    }
                    break;
            }
        }
    }

    const char* begin_;
    const char* p_;
    const char* end_;
    std::string_view fileName_;
    bool utf8_ = false;

    std::string_view tag_;
    std::vector<Attribute> attributes_;
    bool selfClosing_ = false;
    std::string scratch_;

    bool metadataSeen_ = false;
    bool fieldsSeen_ = false;
    bool rowDataSeen_ = false;
    std::vector<FileField> fields_;
    std::vector<LogEntry> log_;
    std::optional<RecordStore> store_;
};

}  // namespace

RecordStore readXmlPacket(std::string_view text, std::string_view fileName) {
    return XmlPacketParser(text, fileName).parse();
}

}  // namespace varnello
