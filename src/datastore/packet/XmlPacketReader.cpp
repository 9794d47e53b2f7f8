/*
 * Turns the text of an XML data packet into a RecordStore. XmlPacketParser reads through an
 * XmlScanner: the DATAPACKET root, then METADATA, whose FIELDS build the list of FileField entries
 * and whose PARAMS give the change log, then ROWDATA. Rows can only be stored once every field has
 * a size, so the store is created after the field list is read. When some String field has no
 * usable width, the rows are first read only to measure them, the scanner is rewound, and the rows
 * are read again into the store. Each check reports through xml_.fail, which adds the line and
 * column.
 */
#include "datastore/packet/XmlPacketReader.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/ReleasableText.h"
#include "common/TableBytes.h"
#include "datastore/packet/DataPacket.h"
#include "datastore/packet/PacketValues.h"
#include "datastore/packet/XmlScanner.h"

namespace varnello {

namespace {

// A String field without WIDTH gets room for its longest value in the file, and at least
// the room a binary packet's length byte allows.
constexpr size_t kDefaultStringWidth = 255;

// Every byte up to 32 counts as a blank, control bytes included: '\t' (9) and ' ' (32) separate
// numbers, while '!' (33) does not.
constexpr bool isSpace(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// One field as the file declares it. When widthGiven is false, the field's size comes from
// `longest`, which counts the bytes of the field's longest value after decoding, so each stored
// value fits.
struct FileField {
    FieldDef def;
    std::string key;       // the attribute name that holds the field's value in each ROW
    bool carried = false;  // a type no table holds: values kept as the file's text
    bool widthGiven = true;
    size_t longest = 0;
};

// The packet on top of the scanner: the field list, the table properties and the rows.
class XmlPacketParser {
  public:
    // `declared_` is kept as a reference, so `declared` must stay alive until parse returns.
    XmlPacketParser(std::string_view text, std::string_view fileName, const FieldList& declared,
                    ReleasableText* memory)
        : xml_(text, fileName), declared_(declared), memory_(memory) {}

    RecordStore parse() {
        // This reads the optional declaration and any leading comments, then only the first start
        // tag; its name is checked on the next line.
        xml_.readRootStartTag("DATAPACKET");
        if (xml_.tag() != "DATAPACKET") {
            xml_.fail("the first element is " + quoted(xml_.messageText(xml_.tag())) +
                      ", not DATAPACKET");
        }
        // A self-closing root has no children, so `<DATAPACKET/>` reaches the field-list check
        // below and fails there.
        if (!xml_.selfClosing()) {
            while (xml_.nextChild("DATAPACKET")) {
                if (xml_.tag() == "METADATA") {
                    readMetadata();
                } else if (xml_.tag() == "ROWDATA") {
                    readRowData();
                } else {
                    // Unknown children are skipped together with everything inside them.
                    xml_.skipContent();
                }
            }
        }
        // Only blanks, comments and processing instructions may follow the root element.
        xml_.expectEnd("DATAPACKET");
        if (!fieldsSeen_) xml_.fail("the file has no field list (METADATA with FIELDS)");
        // A packet with a field list but no ROWDATA still returns an empty store with those
        // fields.
        if (!store_) createStore();
        // The log is handed over as read; its record numbers are not checked against the versions
        // here.
        store_->changeLog() = std::move(log_);
        return std::move(*store_);
    }

  private:
    // The result points into scratch_, so the next decoded, valueText or asciiText call overwrites
    // it. Callers copy it or use it before that next call.
    std::string_view decoded(std::string_view raw) { return xml_.decode(raw, scratch_); }

    void readMetadata() {
        // At most one METADATA is allowed, and it must come before ROWDATA, because rows need the
        // field list.
        if (metadataSeen_) xml_.fail("a second METADATA");
        if (rowDataSeen_) xml_.fail("METADATA comes after ROWDATA");
        metadataSeen_ = true;
        if (xml_.selfClosing()) return;
        while (xml_.nextChild("METADATA")) {
            if (xml_.tag() == "FIELDS") {
                readFields();
            } else if (xml_.tag() == "PARAMS") {
                readParams();
            } else {
                xml_.skipContent();
            }
        }
    }

    void readFields() {
        if (fieldsSeen_) xml_.fail("a second FIELDS");
        // This flag is set even for a self-closing FIELDS, so a packet can declare zero fields and
        // still be valid.
        fieldsSeen_ = true;
        if (xml_.selfClosing()) return;
        while (xml_.nextChild("FIELDS")) {
            if (xml_.tag() == "FIELD") readField();
            // readField reads only the attributes. This call consumes whatever a FIELD contains,
            // and it also skips every child that is not a FIELD.
            xml_.skipContent();
        }
    }

    void readField() {
        const XmlAttribute* attrname = xml_.attribute("attrname");
        if (attrname == nullptr) attrname = xml_.attribute("tagname");
        if (attrname == nullptr) xml_.fail("a FIELD has neither attrname nor tagname");
        FileField field;
        // The key keeps the raw, undecoded attribute text, because fieldOf compares it with raw
        // ROW attribute names. For example, `<FIELD attrname="Gain" fieldtype="r8"/>` gives key
        // "Gain" and name "Gain".
        field.key = std::string(attrname->value);
        const XmlAttribute* fieldname = xml_.attribute("fieldname");
        field.def.name = decoded((fieldname != nullptr ? fieldname : attrname)->value);

        const XmlAttribute* fieldtype = xml_.attribute("fieldtype");
        if (fieldtype == nullptr) {
            xml_.fail("the FIELD " + quoted(tableBytesToUtf8(field.def.name)) +
                      " has no fieldtype");
        }
        // `word` is still needed by findFieldTypeWord, by the error messages and by carryAlong.
        // Nothing decodes into scratch_ before carryAlong copies it.
        const std::string_view word = decoded(fieldtype->value);
        const FieldTypeWord* type = findFieldTypeWord(word);
        if (type == nullptr) {
            xml_.fail("the FIELD " + quoted(tableBytesToUtf8(field.def.name)) + " has the type " +
                      quoted(tableBytesToUtf8(word)) + ", which is no field type of a data packet");
        }
        // A known word without a table type, such as a format type no table holds, makes a carried
        // field instead of failing.
        if (type->type) {
            field.def.type = *type->type;
            if (field.def.type == FieldType::String) readWidth(field);
        } else {
            carryAlong(field, word);
        }
        fields_.push_back(std::move(field));
    }

    // WIDTH of a String field; a table's own field keeps the width the table declares.
    void readWidth(FileField& field) {
        // A width the table declares wins over the file's WIDTH, so the stored size matches the
        // table's own field.
        if (const auto width = declaredWidth(declared_, field.def.name)) {
            field.def.size = *width;
            return;
        }
        const XmlAttribute* width = xml_.attribute("WIDTH");
        const std::optional<int32_t> n =
            width != nullptr ? parseIntegerText(decoded(width->value)) : std::nullopt;
        // A missing, non-numeric or negative WIDTH, such as WIDTH="-1", leaves the field to be
        // sized by measuring its values.
        field.widthGiven = n.has_value() && *n >= 0;
        if (field.widthGiven) {
            // A WIDTH above RecordLayout::kMaxStringWidth is cut down to that limit.
            field.def.size = static_cast<int>(std::min<int64_t>(*n, RecordLayout::kMaxStringWidth));
        }
    }

    // A field of a type no table holds keeps its type word, its other attributes and its
    // values as the file's text, all to be written back as they came.
    void carryAlong(FileField& field, std::string_view word) {
        field.carried = true;
        field.widthGiven = false;
        // A carried field is stored as a String that holds the file's text. It is always measured,
        // and createStore gives it no minimum size.
        field.def.type = FieldType::String;
        // The word is copied before the loop, because asciiText below writes into scratch_, which
        // `word` may point into.
        field.def.fileTypeWord = std::string(word);
        std::string name;
        for (const XmlAttribute& a : xml_.attributes()) {
            // The four attributes already handled are left out; every other one, WIDTH included,
            // is kept to be written back.
            if (a.name == "attrname" || a.name == "tagname" || a.name == "fieldname" ||
                a.name == "fieldtype") {
                continue;
            }
            // The name is copied into a string before the value is converted, because both
            // conversions can use scratch_.
            name = xml_.asciiText(a.name, scratch_);
            field.def.fileAttributes.emplace_back(std::move(name),
                                                  xml_.asciiText(a.value, scratch_));
        }
    }

    void readParams() {
        if (const XmlAttribute* changeLog = xml_.attribute("CHANGE_LOG")) {
            // Only CHANGE_LOG is read from PARAMS; its contents and other attributes are skipped.
            readChangeLog(decoded(changeLog->value));
        }
        xml_.skipContent();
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
            // The value is held in 64 bits, so `value * 10 + digit` cannot wrap before the
            // UINT32_MAX check. A number such as 4294967296 therefore fails instead of wrapping
            // around.
            uint64_t value = 0;
            const size_t start = i;
            for (; i < text.size() && !isSpace(text[i]); ++i) {
                const char d = text[i];
                if (d < '0' || d > '9' ||
                    (value = value * 10 + static_cast<uint64_t>(d - '0')) > UINT32_MAX) {
                    // The message quotes at most 20 bytes, starting at the bad number. A sign such
                    // as "-1" fails because '-' is not a digit.
                    xml_.fail("CHANGE_LOG holds " +
                              quoted(tableBytesToUtf8(text.substr(start, 20))) +
                              ", which is not a record number");
                }
            }
            numbers.push_back(static_cast<uint32_t>(value));
        }
        log_.reserve(numbers.size() / 3);
        // For example, "1 0 4 2 1" gives the five numbers 1, 0, 4, 2 and 1, which make one entry
        // {1, 0, 4}; the trailing 2 and 1 are dropped.
        for (size_t k = 0; k + 2 < numbers.size(); k += 3)
            log_.push_back({numbers[k], numbers[k + 1], numbers[k + 2]});
    }

    void readRowData() {
        // Rows can only be stored with a complete field list, because each field's size must be
        // known first.
        if (!fieldsSeen_) xml_.fail("ROWDATA comes before the field list");
        if (rowDataSeen_) xml_.fail("a second ROWDATA");
        rowDataSeen_ = true;
        if (xml_.selfClosing()) {
            // An empty ROWDATA still creates the store, so String fields without a width get the
            // default sizes.
            createStore();
            return;
        }
        const bool measure = std::any_of(fields_.begin(), fields_.end(),
                                         [](const FileField& f) { return !f.widthGiven; });
        if (measure) {
            // `start` is the position just after the ROWDATA start tag. Rewinding to it makes the
            // second pass read the same rows again.
            const char* start = xml_.position();
            readRows(true);
            xml_.rewind(start);
        }
        createStore();
        readRows(false);
    }

    void createStore() {
        FieldList list;
        for (FileField& field : fields_) {
            if (!field.widthGiven) {
                // For example, a String field without a width whose longest value has 10 bytes
                // gets 255, one with a 300-byte value gets min(300, kMaxStringWidth), and a
                // carried field with a 10-byte value gets 10.
                const size_t least = field.carried ? 0 : kDefaultStringWidth;
                field.def.size = static_cast<int>(std::min<size_t>(std::max(field.longest, least),
                                                                   RecordLayout::kMaxStringWidth));
            }
            // Fields are listed in the order of fields_, so store field index f is always
            // fields_[f]; readRow relies on this.
            list.push_back(field.def);
        }
        store_.emplace(std::move(list));
    }

    // Every element whose name begins with "ROW" is one record version; with `measureOnly`
    // only the longest value of each String field without a width is noted.
    void readRows(bool measureOnly) {
        while (xml_.nextChild("ROWDATA")) {
            // Every child whose name starts with "ROW" is taken as a row (so ROWx counts too); all
            // other children are ignored.
            if (xml_.tag().starts_with("ROW")) {
                if (measureOnly) {
                    measureRow();
                } else {
                    readRow();
                }
            }
            xml_.skipContent();
            // When the text is held by `memory`, it is told that everything before the current
            // position is no longer needed.
            if (memory_ != nullptr) memory_->releaseBefore(xml_.position());
        }
    }

    // The field whose values an attribute holds, trying the field after the last one first,
    // since rows list their fields in field order.
    int fieldOf(std::string_view attributeName, size_t hint) const {
        // For example, with fields A, B and C and a row whose attributes are A, B and C, each
        // lookup matches on the hint at once. Only an attribute out of order falls back to the
        // search from the start.
        if (hint < fields_.size() && fields_[hint].key == attributeName)
            return static_cast<int>(hint);
        for (size_t f = 0; f < fields_.size(); ++f) {
            if (fields_[f].key == attributeName) return static_cast<int>(f);
        }
        return -1;
    }

    uint8_t rowState(std::string_view raw) {
        // Only a non-empty run of decimal digits is accepted, so "+3", "-1" and " 3" all fail
        // before parsing. A parsed value above 255, such as "300", also fails.
        const std::optional<int32_t> state =
            raw.empty() || raw.find_first_not_of("0123456789") != std::string_view::npos
                ? std::nullopt
                : parseIntegerText(raw);
        if (!state || *state > 255)
            xml_.fail("RowState " + quoted(tableBytesToUtf8(raw)) +
                      " is not a number from 0 to 255");
        return static_cast<uint8_t>(*state);
    }

    // The text a field keeps of an attribute's value.
    std::string_view valueText(const FileField& field, std::string_view raw) {
        // Carried fields keep the file's text as ASCII with character references; all other fields
        // get stored bytes.
        return field.carried ? xml_.asciiText(raw, scratch_) : decoded(raw);
    }

    void measureRow() {
        for (const XmlAttribute& a : xml_.attributes()) {
            // Lengths are measured on the same text that readRow stores, so every value fits in
            // the size chosen from them.
            const int f = fieldOf(a.name, 0);
            if (f < 0) continue;
            FileField& field = fields_[static_cast<size_t>(f)];
            if (!field.widthGiven)
                field.longest = std::max(field.longest, valueText(field, a.value).size());
        }
    }

    void readRow() {
        RecordStore& store = *store_;
        const RecordLayout& layout = store.layout();
        // Each ROW adds one record version; attributes that name no field add nothing to it.
        const uint32_t version = store.addVersion(0);
        std::byte* record = store.record(version);
        size_t hint = 0;
        for (const XmlAttribute& a : xml_.attributes()) {
            if (a.name == "RowState") {
                // RowState is handled before the field lookup, so a field keyed "RowState" never
                // receives values from rows.
                store.setRowState(version, rowState(decoded(a.value)));
                continue;
            }
            const int found = fieldOf(a.name, hint);
            if (found < 0) continue;
            const auto f = static_cast<size_t>(found);
            // The next lookup tries the field after this one first.
            hint = f + 1;
            const FileField& field = fields_[f];
            const std::string_view text = valueText(field, a.value);
            switch (field.def.type) {
                case FieldType::String:
                    layout.setString(record, f, text);
                    break;
                case FieldType::Integer:
                    // A value that does not parse, such as "abc" in an Integer field, is skipped
                    // without failing. The field is left as addVersion created it.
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

    XmlScanner xml_;
    const FieldList& declared_;
    ReleasableText* memory_;
    // The one decoding buffer shared by decoded, valueText and asciiText.
    std::string scratch_;

    bool metadataSeen_ = false;
    bool fieldsSeen_ = false;
    bool rowDataSeen_ = false;
    std::vector<FileField> fields_;
    std::vector<LogEntry> log_;
    // Stays empty until createStore, which runs once: either from ROWDATA or, when there is no
    // ROWDATA, at the end of parse.
    std::optional<RecordStore> store_;
};

}  // namespace

// Each call builds a fresh parser, so no state carries over between files.
RecordStore readXmlPacket(std::string_view text, std::string_view fileName,
                          const FieldList& declared, ReleasableText* memory) {
    return XmlPacketParser(text, fileName, declared, memory).parse();
}

}  // namespace varnello
