/*
 * Encodes RGB rows to JPEG through libjpeg, sending the output to a ByteSink in 64 KiB pieces.
 * encodeJpeg fills an Encoder with callbacks and hands it to compress, which runs the library
 * under setjmp. Library errors land in failWithMessage and sink failures land in writeOut; both
 * longjmp back to compress. Once the compressor is destroyed, encodeJpeg turns what was recorded
 * into an exception, and the sink's error takes priority.
 */
#include "platform/JpegEncoder.h"

// jpeglib.h needs FILE declared first.
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <exception>
#include <vector>

#include "common/ByteSink.h"
#include "common/Error.h"

namespace varnello {

namespace {

constexpr size_t kBufferSize = 64 * 1024;

// libjpeg reports errors through error_exit, which must not return: it jumps back to the
// encoder, which turns the message into an exception outside the library's frames.
struct Encoder {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_destination_mgr destination{};
    std::jmp_buf jump{};
    // failWithMessage formats the library's text into this buffer before jumping, so encodeJpeg
    // can still throw it after the compressor is destroyed.
    char message[JMSG_LENGTH_MAX] = {};
    ByteSink* sink = nullptr;
    // The sink's exception is held here until the library has been torn down; jumping out from
    // inside the catch block is avoided.
    std::exception_ptr sinkError;
    std::vector<JOCTET> buffer = std::vector<JOCTET>(kBufferSize);
};

Encoder& encoderOf(j_common_ptr cinfo) {
    return *static_cast<Encoder*>(cinfo->client_data);
}

void failWithMessage(j_common_ptr cinfo) {
    Encoder& encoder = encoderOf(cinfo);
    (*cinfo->err->format_message)(cinfo, encoder.message);
    std::longjmp(encoder.jump, 1);
}

// Writes bytes to the sink; a sink error is kept and the library stopped.
void writeOut(j_compress_ptr cinfo, size_t count) {
    Encoder& encoder = encoderOf(reinterpret_cast<j_common_ptr>(cinfo));
    try {
        encoder.sink->write({reinterpret_cast<const char*>(encoder.buffer.data()), count});
    } catch (...) {
        encoder.sinkError = std::current_exception();
    }
    if (encoder.sinkError) std::longjmp(encoder.jump, 1);  // outside the handler
}

void startDestination(j_compress_ptr cinfo) {
    Encoder& encoder = encoderOf(reinterpret_cast<j_common_ptr>(cinfo));
    cinfo->dest->next_output_byte = encoder.buffer.data();
    cinfo->dest->free_in_buffer = encoder.buffer.size();
}

boolean emptyBuffer(j_compress_ptr cinfo) {
    // The library calls this only when the whole buffer is full, so all kBufferSize bytes are
    // written and the buffer is then handed back empty.
    writeOut(cinfo, kBufferSize);
    startDestination(cinfo);
    return TRUE;
}

void finishDestination(j_compress_ptr cinfo) {
    // The bytes filled so far: with 1000 bytes written, free_in_buffer is 64536, so 65536 - 64536
    // = 1000 bytes go out.
    writeOut(cinfo, kBufferSize - cinfo->dest->free_in_buffer);
}

// Runs the library between setjmp and its last call; nothing here has a destructor.
bool compress(Encoder& encoder, const RgbPixels& pixels, int quality, bool greyScale) {
    // A longjmp from either callback resumes here with a nonzero value, and compress reports
    // failure.
    if (setjmp(encoder.jump) != 0) return false;
    jpeg_create_compress(&encoder.cinfo);
    encoder.cinfo.dest = &encoder.destination;
    encoder.cinfo.image_width = static_cast<JDIMENSION>(pixels.width);
    encoder.cinfo.image_height = static_cast<JDIMENSION>(pixels.height);
    encoder.cinfo.input_components = 3;
    encoder.cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&encoder.cinfo);
    // Input stays RGB; the library converts it to a single grey component.
    if (greyScale) jpeg_set_colorspace(&encoder.cinfo, JCS_GRAYSCALE);
    encoder.cinfo.dct_method = JDCT_FLOAT;
    jpeg_set_quality(&encoder.cinfo, quality, TRUE);
    jpeg_start_compress(&encoder.cinfo, TRUE);
    while (encoder.cinfo.next_scanline < encoder.cinfo.image_height) {
        // Row n starts n * stride bytes in; with a stride of 3000, row 2 begins at byte 6000.
        // libjpeg wants a non-const row pointer but only reads it.
        auto* row = const_cast<JSAMPLE*>(pixels.data + encoder.cinfo.next_scanline * pixels.stride);
        jpeg_write_scanlines(&encoder.cinfo, &row, 1);
    }
    jpeg_finish_compress(&encoder.cinfo);
    return true;
}

}  // namespace

void encodeJpeg(const RgbPixels& pixels, int quality, bool greyScale, ByteSink& sink) {
    if (pixels.width <= 0 || pixels.height <= 0 || pixels.data == nullptr) {
        throw Error("Cannot encode an empty picture");
    }
    Encoder encoder;
    encoder.sink = &sink;
    // The error manager and client_data must be in place before jpeg_create_compress, because the
    // callbacks find the Encoder through client_data.
    encoder.cinfo.err = jpeg_std_error(&encoder.errors);
    encoder.errors.error_exit = failWithMessage;
    encoder.cinfo.client_data = &encoder;
    encoder.destination.init_destination = startDestination;
    encoder.destination.empty_output_buffer = emptyBuffer;
    encoder.destination.term_destination = finishDestination;
    const bool done = compress(encoder, pixels, quality, greyScale);
    // Runs on both success and failure, so the library's memory is freed before any throw.
    jpeg_destroy_compress(&encoder.cinfo);
    if (encoder.sinkError) std::rethrow_exception(encoder.sinkError);
    if (!done) throw Error(encoder.message);
}

}  // namespace varnello
