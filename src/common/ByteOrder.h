#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace varnello {

// Little-endian reads of the binary file formats; the caller has checked the bounds.

// The unsigned value of up to eight bytes, the lowest first.
inline uint64_t readLittleEndian(const uint8_t* p, size_t size) {
    uint64_t value = 0;
    for (size_t i = size; i-- > 0;)
        value = (value << 8) | p[i];
    return value;
}

inline uint64_t readLittleEndian(std::string_view bytes) {
    return readLittleEndian(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

inline uint16_t readU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t readU64(const uint8_t* p) {
    return static_cast<uint64_t>(readU32(p)) | (static_cast<uint64_t>(readU32(p + 4)) << 32);
}

inline double doubleFromBits(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline double readF64(const uint8_t* p) {
    return doubleFromBits(readU64(p));
}

}  // namespace varnello
