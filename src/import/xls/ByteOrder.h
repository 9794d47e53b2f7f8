/*
 * Builds little-endian 16-, 32- and 64-bit integers and doubles from raw bytes, lowest byte first;
 * readU64 joins two 32-bit reads and readF64 reuses those bits as a double.
 */
#pragma once

#include <cstdint>
#include <cstring>

namespace varnello::xls {

// Little-endian reads of the file formats; the caller has checked the bounds.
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

inline double readF64(const uint8_t* p) {
    const uint64_t bits = readU64(p);
    double value;
    // memcpy, not a pointer cast, carries the integer bits into the double without breaking
    // aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace varnello::xls
