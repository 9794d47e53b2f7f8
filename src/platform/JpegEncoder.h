#pragma once

#include <cstddef>
#include <cstdint>

namespace varnello {

class ByteSink;

// 24-bit pixels, three bytes a pixel in red, green, blue order, rows `stride` bytes apart.
struct RgbPixels {
    const uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    size_t stride = 0;
};

// Encodes a baseline JFIF picture into the sink with libjpeg: YCbCr with 4:2:0 sampling (one
// grey component when greyScale is set), the standard Huffman tables, the floating-point DCT
// and the library's quantisation tables scaled for `quality` with baseline values forced.
// Fails with an Error carrying the library's message, or the sink's own error.
void encodeJpeg(const RgbPixels& pixels, int quality, bool greyScale, ByteSink& sink);

}  // namespace varnello
