// Feeds arbitrary bytes to the settings-file reader and writer as a file's text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "profile/IntegerText.h"
#include "profile/PrivateProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string value = varnello::profileValue(text, "Form positions", "Main Left", "1");
    (void)varnello::parseSettingInteger(value);
    const std::string updated =
        varnello::profileWithValue(text, "Form positions", "Main Left", "7");
    if (varnello::profileValue(updated, "Form positions", "Main Left", "") != "7") __builtin_trap();
    return 0;
}
