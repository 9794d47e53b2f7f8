// Feeds arbitrary bytes to the XML data-packet reader; what it accepts must round-trip.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "PacketFuzzCheck.h"
#include "common/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        varnello::fuzzing::checkRoundTrip(varnello::readXmlPacket(bytes, "fuzz.xml"));
    } catch (const varnello::Error&) {
        // a file that is not a data packet: the expected way to fail
    }
    return 0;
}
