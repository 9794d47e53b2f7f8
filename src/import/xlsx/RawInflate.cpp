/*
 * Reads raw compressed bytes of a zip entry in chunks into input_ and inflates them with ISA-L
 * straight into the caller's buffer. A running CRC-32 is kept over every byte produced. read()
 * loops until it yields output, reaches the end of the deflate stream or finds damage. Damage
 * throws Error naming the part. When the final block finishes, the CRC is compared if the archive
 * gave one.
 */
#include "import/xlsx/RawInflate.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>

#include "common/Error.h"

namespace varnello::xlsx {

namespace {

// Each chunk is 65536 bytes.
constexpr size_t kInputSize = size_t{1} << 16;

}  // namespace

RawInflate::RawInflate(zip_file* raw, std::string name, std::optional<uint32_t> crc)
    : raw_(raw),
      name_(std::move(name)),
      checkCrc_(crc.has_value()),
      expectedCrc_(crc.value_or(0)),
      state_(std::make_unique<inflate_state>()),
      input_(kInputSize) {
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_DEFLATE;  // raw deflate: the CRC is taken here, over the output
}

RawInflate::~RawInflate() = default;

std::string zipPartDamaged(std::string_view part, std::string_view why) {
    return formatMessage("the zip archive is damaged (%s: %s)", {part, why});
}

void RawInflate::fail(const std::string& why) const {
    throw Error(zipPartDamaged(name_, why));
}

size_t RawInflate::read(char* out, size_t room) {
    while (!finished_) {
        // The input is refilled only once ISA-L has consumed all of it. A zip_fread result of 0
        // marks the end of the input.
        if (state_->avail_in == 0 && !inputEnded_) {
            const zip_int64_t got = zip_fread(raw_, input_.data(), input_.size());
            if (got < 0) fail(zip_error_strerror(zip_file_get_error(raw_)));
            inputEnded_ = got == 0;
            state_->next_in = input_.data();
            state_->avail_in = static_cast<uint32_t>(got);
        }
        state_->next_out = reinterpret_cast<uint8_t*>(out);
        // avail_out is 32-bit, so a larger room yields at most UINT32_MAX bytes per call.
        state_->avail_out = static_cast<uint32_t>(std::min<size_t>(room, UINT32_MAX));
        const uint32_t roomBefore = state_->avail_out;
        const uint32_t inputBefore = state_->avail_in;
        if (isal_inflate(state_.get()) != ISAL_DECOMP_OK) fail("its compressed data is broken");
        const size_t produced = roomBefore - state_->avail_out;
        crc_ = crc32_gzip_refl(crc_, reinterpret_cast<const uint8_t*>(out), produced);
        if (state_->block_state == ISAL_BLOCK_FINISH) {
            finished_ = true;
            if (checkCrc_ && crc_ != expectedCrc_) fail("CRC error");
        }
        // Output is returned even on the final block. The next call sees finished_ and returns 0.
        if (produced > 0) return produced;
        if (finished_) break;
        // The input is used up, yet the stream is unfinished and nothing came out, so the data is
        // truncated.
        if (inputEnded_ && state_->avail_in == 0) fail("its compressed data ends early");
        // Input was offered but none was consumed and nothing was produced. Without this failure
        // the loop would spin forever.
        if (state_->avail_in == inputBefore && inputBefore > 0)
            fail("its compressed data is broken");
    }
    return 0;
}

}  // namespace varnello::xlsx
