// The binary COPY data of a pull, as the server sends it, read into gain records: the first
// byte gives the size of the pieces the rest arrives in. Built a second time with
// VARNELLO_WITH_PRESENCE for the lab's changes a synchronisation receives, whose rows also say
// whether the lab still holds the record.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FeedInPieces.h"
#include "datastore/Schemas.h"
#include "lab/GainCopy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace varnello;
    if (size == 0) return 0;
    RecordStore store(gainDataFields());
#ifdef VARNELLO_WITH_PRESENCE
    lab::GainCopyReader reader(store, true);
#else
    lab::GainCopyReader reader(store);
#endif
    feedInPieces(reader, data, size);
    return 0;
}
