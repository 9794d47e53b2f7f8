#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varnello::soak {

// The soak run's only source of choices: a 64-bit generator (splitmix64) whose sequence
// depends on the seed alone, the same with every compiler and library.
class SoakRandom {
  public:
    explicit SoakRandom(uint64_t seed) : state_(seed) {}

    uint64_t next() {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // A number in [0, bound); 0 when bound is 0.
    int below(int bound) {
        return bound <= 0 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(bound));
    }
    int between(int low, int high) { return low + below(high - low + 1); }
    bool chance(int percent) { return below(100) < percent; }
    template <class T>
    const T& pick(const std::vector<T>& items) {
        return items[static_cast<size_t>(below(static_cast<int>(items.size())))];
    }

  private:
    uint64_t state_;
};

}  // namespace varnello::soak
