#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varnello::testing_support {

// One marker of a JPEG file and the bytes of its segment after the length field.
struct JpegSegment {
    uint8_t marker = 0;
    std::string payload;
};

// The markers of a JPEG file up to its start of scan (SOS, whose payload is its header
// only), then the end marker if the file ends with one. Stops at anything malformed.
inline std::vector<JpegSegment> jpegSegments(const std::string& bytes) {
    std::vector<JpegSegment> segments;
    if (bytes.size() < 2 || uint8_t(bytes[0]) != 0xFF || uint8_t(bytes[1]) != 0xD8) return segments;
    segments.push_back({0xD8, {}});
    size_t at = 2;
    while (at + 4 <= bytes.size() && uint8_t(bytes[at]) == 0xFF) {
        const uint8_t marker = uint8_t(bytes[at + 1]);
        const size_t length = size_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
        if (length < 2 || at + 2 + length > bytes.size()) break;
        segments.push_back({marker, bytes.substr(at + 4, length - 2)});
        at += 2 + length;
        if (marker == 0xDA) break;
    }
    if (bytes.size() >= 2 && uint8_t(bytes[bytes.size() - 2]) == 0xFF &&
        uint8_t(bytes[bytes.size() - 1]) == 0xD9)
        segments.push_back({0xD9, {}});
    return segments;
}

// Width and height from the frame header (SOF0), or 0 x 0 without one.
struct JpegSize {
    int width = 0;
    int height = 0;
    bool operator==(const JpegSize&) const = default;
};
inline JpegSize jpegSize(const std::string& bytes) {
    for (const JpegSegment& s : jpegSegments(bytes)) {
        if (s.marker == 0xC0 && s.payload.size() >= 5) {
            const auto byte = [&](size_t i) { return int(uint8_t(s.payload[i])); };
            return {byte(3) << 8 | byte(4), byte(1) << 8 | byte(2)};
        }
    }
    return {};
}

}  // namespace varnello::testing_support
