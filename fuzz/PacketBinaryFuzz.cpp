// Feeds arbitrary bytes to the binary data-packet reader; what it accepts must round-trip
// through the XML writer and reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "PacketFuzzCheck.h"
#include "common/Error.h"
#include "datastore/packet/BinaryPacketReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        varnello::fuzzing::checkRoundTrip(varnello::readBinaryPacket(bytes, "fuzz.bin"));
    } catch (const varnello::Error&) {
        // a file that is not a data packet: the expected way to fail
    }
    return 0;
}
