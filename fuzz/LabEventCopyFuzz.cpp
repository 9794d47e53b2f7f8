// The binary COPY data of the lab's service events, as the server sends it, read into events:
// the first byte gives the size of the pieces the rest arrives in.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lab/LabServiceLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace varnello;
    if (size == 0) return 0;
    const size_t piece = 1 + data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    lab::ServiceEvents events;
    lab::EventCopyReader reader(events);
    try {
        for (size_t at = 0; at < rest.size(); at += piece)
            reader.feed(rest.substr(at, piece));
        reader.finish();
    } catch (const lab::CopyFormatError&) {
    }
    return 0;
}
