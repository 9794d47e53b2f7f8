#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip_file;
struct inflate_state;

namespace varnello::xlsx {

// Inflates a deflated zip entry read raw from the archive, with ISA-L's inflate (several times
// faster than zlib's on the sheets' XML), and checks the entry's CRC-32 at its end. Broken,
// truncated or mismatching data fails with the archive's "damaged" message naming the part.
// "the zip archive is damaged (PART: WHY)"
std::string zipPartDamaged(std::string_view part, std::string_view why);

class RawInflate {
  public:
    // `crc` is the CRC-32 the archive gives for the entry, when it gives one.
    RawInflate(zip_file* raw, std::string name, std::optional<uint32_t> crc);
    ~RawInflate();
    RawInflate(const RawInflate&) = delete;
    RawInflate& operator=(const RawInflate&) = delete;

    // Inflates up to `room` bytes into `out`; 0 at the end of the entry.
    size_t read(char* out, size_t room);

  private:
    [[noreturn]] void fail(const std::string& why) const;

    zip_file* raw_;
    std::string name_;
    bool checkCrc_;
    uint32_t expectedCrc_;
    uint32_t crc_ = 0;
    std::unique_ptr<inflate_state> state_;
    std::vector<uint8_t> input_;
    bool inputEnded_ = false;
    bool finished_ = false;
};

}  // namespace varnello::xlsx
