// The file beside a gain table file that says where the table stands with each lab.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lab/SyncStand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto stands = varnello::lab::parseStands(text)) {
        for (const varnello::lab::SyncStand& stand : *stands) {
            for (const auto& range : stand.fromLab) {
                if (range.second <= range.first) __builtin_trap();
            }
        }
    }
    return 0;
}
