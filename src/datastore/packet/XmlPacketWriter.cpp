/*
 * Writes a RecordStore as an XML data packet through a ByteSink. Output collects the text in a 256
 * KiB buffer (1 << 18 bytes) so the sink receives large writes, and it escapes attribute text
 * through one of two EscapeTable objects, each built once. writeXmlPacket writes the declaration
 * and root, then the fields (writeFieldList), then the PARAMS with the change log
 * (writeChangeLog), then the rows through a RowWriter. It ends with a flush, because anything
 * still in the buffer would otherwise be lost. Carried fields are written back with their own type
 * word, attributes and text, escaped only as far as needed.
 */
#include "datastore/packet/XmlPacketWriter.h"

#include <array>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "datastore/Table.h"
#include "datastore/packet/PacketValues.h"

namespace varnello {

namespace {

// The replacement of each byte in attribute values, or nullptr for a byte written as it is.
// Bytes 128 to 255 become decimal character references, so the document stays 7-bit ASCII.
// Text kept as a file spelt it (the values of fields carried along) keeps its references and
// its apostrophes and backslashes; only what would end or break the value is replaced.
struct EscapeTable {
    // `text` entries point either to string literals or into this object's own `high` array. The
    // table must therefore stay where it was built; both tables are function-local statics.
    std::array<const char*, 256> text{};
    std::array<uint8_t, 256> length{};
    std::array<char[7], 128> high{};
    explicit EscapeTable(bool keptText) {
        auto set = [&](unsigned char c, const char* s) {
            text[c] = s;
            length[c] = static_cast<uint8_t>(std::strlen(s));
        };
        set('<', "&lt;");
        set('>', "&gt;");
        set('"', "&quot;");
        set('\r', "&#013;");
        set('\n', "&#010;");
        set('\t', "&#009;");
        // For kept text, '&' is left alone, so that references the file already held, such as
        // "&#233;", stay references instead of becoming "&amp;#233;".
        if (!keptText) {
            set('&', "&amp;");
            set('\'', "&apos;");
            set('\\', "&#092;");
        }
        // Each byte above 127 gets a three-digit decimal reference. For c = 200, the digits are
        // 200 / 100 = 2, 200 / 10 % 10 = 0 and 200 % 10 = 0, giving "&#200;".
        for (int c = 128; c < 256; ++c) {
            char* s = high[c - 128];
            s[0] = '&';
            s[1] = '#';
            s[2] = static_cast<char>('0' + c / 100);
            s[3] = static_cast<char>('0' + c / 10 % 10);
            s[4] = static_cast<char>('0' + c % 10);
            s[5] = ';';
            s[6] = 0;
            set(static_cast<unsigned char>(c), s);
        }
    }
};

const EscapeTable& escapes() {
    // A function-local static is built on first use; C++ makes that initialization happen once,
    // even across threads.
    static const EscapeTable table(false);
    return table;
}

const EscapeTable& keptTextEscapes() {
    static const EscapeTable table(true);
    return table;
}

// The longest replacement any table holds: six bytes, as in "&quot;", "&#013;" or "&#233;".
// putEscaped sizes its reservations by it.
constexpr size_t kLongestEscape = 6;

// A buffer in front of the sink, so that the sink sees large writes.
class Output {
  public:
    explicit Output(ByteSink& sink) : sink_(sink), buffer_(kSize), p_(buffer_.data()) {}

    void put(std::string_view s) {
        if (s.size() > room()) {
            flush();
            // A string longer than the whole buffer goes straight to the sink once the buffered
            // text is flushed; for example, a 300 KiB string is written without being copied.
            if (s.size() > kSize) return sink_.write(s);
        }
        std::memcpy(p_, s.data(), s.size());
        p_ += s.size();
    }
    void put(char c) {
        if (room() == 0) flush();
        *p_++ = c;
    }
    // A pointer with at least n bytes of room behind it; advance() commits what was written.
    char* reserve(size_t n) {
        if (n > room()) flush();
        return p_;
    }
    void advance(char* end) { p_ = end; }

    void putEscaped(std::string_view s, const EscapeTable& table = escapes()) {
        // Input is taken in pieces of kSize / 6 = 43690 bytes, so even if every byte expands to
        // six, the piece fits in one reservation. A 100000-byte value goes in pieces of 43690,
        // 43690 and 16620 bytes.
        constexpr size_t kPiece = kSize / kLongestEscape;
        while (!s.empty()) {
            const std::string_view piece = s.substr(0, kPiece);
            s.remove_prefix(piece.size());
            char* p = reserve(piece.size() * kLongestEscape);
            for (char ch : piece) {
                const auto c = static_cast<unsigned char>(ch);
                if (table.text[c] == nullptr) {
                    *p++ = ch;
                } else {
                    std::memcpy(p, table.text[c], table.length[c]);
                    p += table.length[c];
                }
            }
            advance(p);
        }
    }

    void putNumber(uint64_t value) {
        // 24 bytes is more than the 20 digits of the largest uint64_t.
        char* p = reserve(24);
        advance(std::to_chars(p, p + 24, value).ptr);
    }

    void flush() {
        // An empty buffer is not passed to the sink.
        if (p_ != buffer_.data()) {
            sink_.write({buffer_.data(), static_cast<size_t>(p_ - buffer_.data())});
        }
        p_ = buffer_.data();
    }

  private:
    static constexpr size_t kSize = size_t{1} << 18;
    size_t room() const { return static_cast<size_t>(buffer_.data() + kSize - p_); }

    ByteSink& sink_;
    std::vector<char> buffer_;
    char* p_;
};

void writeFieldList(const FieldList& fields, Output& out) {
    // METADATA is opened here but closed by writeXmlPacket, after the PARAMS that writeChangeLog
    // adds.
    out.put("<METADATA><FIELDS>");
    for (const FieldDef& field : fields) {
        out.put("<FIELD attrname=\"");
        out.putEscaped(field.name);
        out.put("\" fieldtype=\"");
        // A carried field is written with its own type word and its kept attributes, and no WIDTH
        // is added; any WIDTH it had is among those attributes.
        if (!field.fileTypeWord.empty()) {
            out.putEscaped(field.fileTypeWord);
            out.put('"');
            for (const auto& [name, value] : field.fileAttributes) {
                out.put(' ');
                out.putEscaped(name, keptTextEscapes());
                out.put("=\"");
                out.putEscaped(value, keptTextEscapes());
                out.put('"');
            }
            out.put("/>");
            continue;
        }
        out.put(fieldTypeWord(field.type));
        out.put('"');
        if (field.type == FieldType::String) {
            out.put(" WIDTH=\"");
            // A negative size is written as 0.
            out.putNumber(static_cast<uint64_t>(std::max(field.size, 0)));
            out.put('"');
        }
        out.put("/>");
    }
    out.put("</FIELDS>");
}

void writeChangeLog(const std::vector<LogEntry>& log, Output& out) {
    if (log.empty()) {
        out.put("<PARAMS/>");
        return;
    }
    // Each entry is written as three numbers and entries are separated by single blanks, the form
    // readChangeLog reads. For example, {{3, 0, 4}} gives CHANGE_LOG="3 0 4".
    out.put("<PARAMS CHANGE_LOG=\"");
    for (size_t i = 0; i < log.size(); ++i) {
        if (i > 0) out.put(' ');
        out.putNumber(log[i].record);
        out.put(' ');
        out.putNumber(log[i].earlier);
        out.put(' ');
        out.putNumber(log[i].kind);
    }
    out.put("\"/>");
}

class RowWriter {
  public:
    RowWriter(const RecordStore& store, Output& out, char decimalSeparator)
        : store_(store), out_(out), separator_(decimalSeparator) {
        // ' Name="' of every field, escaped once.
        for (const FieldDef& field : store.fields()) {
            // Each prefix is built in its own Output over a StringSink. The flush below moves the
            // text into the sink before it is taken.
            StringSink text;
            Output prefix(text);
            prefix.put(' ');
            prefix.putEscaped(field.name);
            prefix.put("=\"");
            prefix.flush();
            prefixes_.push_back(std::move(text.text));
            // Carried fields already hold the file's ASCII text with references, so they use the
            // kept-text escapes.
            textEscapes_.push_back(field.fileTypeWord.empty() ? &escapes() : &keptTextEscapes());
        }
    }

    void write(uint32_t version, bool withRowState) {
        out_.put("<ROW");
        const uint8_t state = store_.rowState(version);
        // A row state of 0 is never written, even when row states are asked for.
        if (withRowState && state != 0) {
            out_.put(" RowState=\"");
            out_.putNumber(state);
            out_.put('"');
        }
        const std::byte* record = store_.record(version);
        const RecordLayout& layout = store_.layout();
        const FieldList& fields = store_.fields();
        for (size_t f = 0; f < fields.size(); ++f) {
            // A null field writes no attribute at all, which leaves it absent when the row is read
            // back.
            if (layout.isNull(record, f)) continue;
            out_.put(prefixes_[f]);
            switch (fields[f].type) {
                case FieldType::String:
                    out_.putEscaped(layout.getString(record, f), *textEscapes_[f]);
                    break;
                case FieldType::Integer: {
                    char* p = out_.reserve(kMaxValueText);
                    out_.advance(
                        std::to_chars(p, p + kMaxValueText, layout.getInteger(record, f)).ptr);
                    break;
                }
                case FieldType::Float:
                    // For example, 1.5 with separator ',' is written as Gain="1,5" for a field
                    // named Gain.
                    out_.advance(formatFloatText(out_.reserve(kMaxValueText),
                                                 layout.getFloat(record, f), separator_));
                    break;
                case FieldType::DateTime:
                    out_.advance(formatDateTimeText(out_.reserve(kMaxValueText),
                                                    layout.getMilliseconds(record, f)));
                    break;
            }
            out_.put('"');
        }
        out_.put("/>");
    }

  private:
    const RecordStore& store_;
    Output& out_;
    char separator_;
    std::vector<std::string> prefixes_;
    std::vector<const EscapeTable*> textEscapes_;
};

}  // namespace

void writeXmlPacket(const RecordStore& store, std::span<const uint32_t> order, ByteSink& sink,
                    char decimalSeparator) {
    Output out(sink);
    out.put("<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\">");
    writeFieldList(store.fields(), out);
    writeChangeLog(store.changeLog(), out);
    out.put("</METADATA><ROWDATA>");
    RowWriter rows(store, out, decimalSeparator);
    // Without a change log only the current records are written, in `order`. With one, every
    // version from 0 up to versionCount() is written with its row state, so the log's version
    // numbers still match the rows.
    if (store.changeLog().empty()) {
        for (uint32_t v : order)
            rows.write(v, false);
    } else {
        for (uint32_t v = 0; v < store.versionCount(); ++v)
            rows.write(v, true);
    }
    out.put("</ROWDATA></DATAPACKET>");
    // Without this flush, the end of the packet would stay in the buffer.
    out.flush();
}

void writeXmlPacket(const Table& table, ByteSink& sink, char decimalSeparator) {
    writeXmlPacket(table.store(), table.order(), sink, decimalSeparator);
}

}  // namespace varnello
