// The file beside a service log file that keeps the events it last agreed on with a lab.
// Whatever the reader takes, its own writer writes as a text it reads back the same.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lab/EventBase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto bases = varnello::lab::parseEventBases(text)) {
        if (varnello::lab::parseEventBases(varnello::lab::eventBasesText(*bases)) != bases)
            __builtin_trap();
    }
    return 0;
}
