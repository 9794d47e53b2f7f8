// The binary COPY data of the lab's service events, as the server sends it, read into events:
// the first byte gives the size of the pieces the rest arrives in.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FeedInPieces.h"
#include "lab/LabServiceLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace varnello;
    if (size == 0) return 0;
    lab::ServiceEvents events;
    lab::EventCopyReader reader(events);
    feedInPieces(reader, data, size);
    return 0;
}
