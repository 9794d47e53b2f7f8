#pragma once

#include <cstddef>
#include <cstdint>

namespace varnello {

// The 64-bit FNV-1a hash, fed piece by piece: fast, and the same on every machine, so that a
// hash may be stored and compared later.
class Fnv1a {
  public:
    void add(const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            hash_ = (hash_ ^ bytes[i]) * 1099511628211u;
    }
    template <class T>
    void addValue(const T& value) {
        add(&value, sizeof value);
    }
    uint64_t value() const { return hash_; }

  private:
    uint64_t hash_ = 14695981039346656037u;
};

}  // namespace varnello
