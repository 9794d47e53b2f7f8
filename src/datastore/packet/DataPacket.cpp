/*
 * Sends packet bytes to the binary or the XML reader, and holds the helpers both readers share:
 * the width a declared String field gives a file field, and the invalid-packet error.
 */
#include "datastore/packet/DataPacket.h"

#include <cstring>
#include <string>

#include "common/Error.h"
#include "datastore/packet/BinaryPacketReader.h"
#include "datastore/packet/XmlPacketReader.h"

namespace varnello {

bool isBinaryPacket(std::string_view bytes) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // The version words are read little-endian from bytes 4–7, hence the 8-byte minimum. A binary
    // magic with a version above 3 returns false, so those bytes go to the XML reader.
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x96\x19\xE0\xBD", 4) == 0) {
        const unsigned major = byte(4) | (byte(5) << 8);
        const unsigned minor = byte(6) | (byte(7) << 8);
        return major <= 3 && minor <= 3;
    }
    // Bytes that begin CD AB 00 00 go to the binary reader, whose own magic check rejects them.
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "\xCD\xAB\x00\x00", 4) == 0;
}

RecordStore readDataPacket(std::string_view bytes, std::string_view fileName,
                           const FieldList& declared, ReleasableText* memory) {
    if (bytes.empty()) throwInvalidPacket(fileName, "the file is empty");
    if (isBinaryPacket(bytes)) return readBinaryPacket(bytes, fileName, declared);
    return readXmlPacket(bytes, fileName, declared, memory);
}

std::optional<int> declaredWidth(const FieldList& declared, std::string_view name) {
    for (const FieldDef& field : declared) {
        // The first declared String field of that name wins; fields of other types with the name
        // are passed over.
        if (field.type == FieldType::String && sameFieldName(field.name, name)) return field.size;
    }
    return std::nullopt;
}

void throwInvalidPacket(std::string_view fileName, std::string_view what) {
    throw Error(std::string(fileName) + " is not a valid data packet: " + std::string(what));
}

}  // namespace varnello
