// The binary COPY data of a pull, as the server sends it, read into gain records: the first
// byte gives the size of the pieces the rest arrives in. Built a second time with
// VARNELLO_WITH_PRESENCE for the lab's changes a synchronisation receives, whose rows also say
// whether the lab still holds the record.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "datastore/Schemas.h"
#include "lab/GainCopy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace varnello;
    if (size == 0) return 0;
    const size_t piece = 1 + data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    RecordStore store(gainDataFields());
#ifdef VARNELLO_WITH_PRESENCE
    lab::GainCopyReader reader(store, true);
#else
    lab::GainCopyReader reader(store);
#endif
    try {
        for (size_t at = 0; at < rest.size(); at += piece)
            reader.feed(rest.substr(at, piece));
        reader.finish();
    } catch (const lab::CopyFormatError&) {
    }
    return 0;
}
