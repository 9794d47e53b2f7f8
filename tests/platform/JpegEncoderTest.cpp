/*
 * Checks encodeJpeg against the cjpeg tool. A synthetic RGB picture is written as a binary PPM,
 * cjpeg encodes it with fixed options, and encodeJpeg must produce exactly the same bytes for both
 * the colour and the grey case. A second test checks that an exception thrown by the output sink
 * reaches the caller unchanged, and that a zero-width picture raises Error.
 */
#include "platform/JpegEncoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/ByteSink.h"
#include "common/Error.h"
#include "support/ScratchFolder.h"

namespace varnello {
namespace {

// A picture with edges, gradients and flat areas, of a size that is no multiple of 16.
std::vector<uint8_t> testPixels(int width, int height) {
    // Packed RGB, three bytes per pixel, row after row with no padding, so the stride given to
    // encodeJpeg is width * 3 (123 * 3 = 369 in the main test).
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            // Pixels within distance 3 of (40, 30) form a small pure blue dot with sharp edges;
            // comparing squared distances against 9 keeps the test in integers.
            const bool point = (x - 40) * (x - 40) + (y - 30) * (y - 30) <= 9;
            // Red ramps across the width; for example, x = 61 of 123 gives 61 * 255 / 123 = 126.
            p[0] = point ? 0 : static_cast<uint8_t>(x * 255 / width);
            // Green alternates between 240 and 128 in cells 7 pixels wide and 5 high, giving a
            // checkerboard of hard edges.
            p[1] = point ? 0 : static_cast<uint8_t>((x / 7 + y / 5) % 2 ? 240 : 128);
            p[2] = point ? 255 : static_cast<uint8_t>(y * 255 / height);
        }
    }
    return rgb;
}

// Reads the whole file as raw bytes; a missing file yields an empty string, which the test then
// rejects.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct EncodeCase {
    const char* name;
    bool greyScale;
};

// Lets gtest print a parameter by its name instead of its raw bytes.
void PrintTo(const EncodeCase& c, std::ostream* os) {
    *os << c.name;
}

class JpegEncoder : public testing::TestWithParam<EncodeCase> {};

TEST_P(JpegEncoder, WritesTheSameBytesAsTheLibrarysOwnCjpeg) {
    constexpr int kWidth = 123, kHeight = 77;
    const std::vector<uint8_t> rgb = testPixels(kWidth, kHeight);
    testing_support::ScratchFolder folder("varnello-jpeg");
    {
        // The scope closes the stream, so the whole file is on disk before cjpeg runs.
        std::ofstream ppm(folder / "in.ppm", std::ios::binary);
        // The P6 header gives the magic, width and height, and the maximum sample value 255; the
        // raw RGB bytes follow.
        ppm << "P6\n" << kWidth << ' ' << kHeight << "\n255\n";
        ppm.write(reinterpret_cast<const char*>(rgb.data()),
                  static_cast<std::streamsize>(rgb.size()));
    }
    // "-sample 2x2" is cjpeg's colour sampling; a grey picture keeps its single component 1x1.
    const std::string command = std::string(VARNELLO_CJPEG) + " -quality 80 -dct float -baseline" +
                                (GetParam().greyScale ? " -grayscale" : " -sample 2x2") +
                                " -outfile " + (folder / "cjpeg.jpg").string() + " " +
                                (folder / "in.ppm").string();
    // A non-zero exit status stops the test and prints the command that failed.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    StringSink ours;
    // Uses the same quality, 80, as cjpeg's -quality 80, and the grey flag mirrors -grayscale.
    encodeJpeg({rgb.data(), kWidth, kHeight, static_cast<size_t>(kWidth) * 3}, 80,
               GetParam().greyScale, ours);
    const std::string theirs = readAll(folder / "cjpeg.jpg");
    ASSERT_FALSE(theirs.empty());
    // On failure only the two sizes are printed, since a dump of JPEG bytes would be unreadable.
    EXPECT_TRUE(ours.text == theirs)
        << "ours " << ours.text.size() << " bytes, cjpeg's " << theirs.size();
}

// The lambda names each instance YCbCr or Grey in test listings.
INSTANTIATE_TEST_SUITE_P(Colour, JpegEncoder,
                         testing::Values(EncodeCase{"YCbCr", false}, EncodeCase{"Grey", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JpegEncoderErrors, AFailingSinkAndAnEmptyPictureAreReported) {
    const std::vector<uint8_t> rgb = testPixels(40, 40);
    // Every write throws, as writing to a file that cannot be created would.
    struct FailingSink : ByteSink {
        void write(std::string_view) override { throw Error("Cannot create file out.jpg"); }
    } failing;
    try {
        encodeJpeg({rgb.data(), 40, 40, 120}, 80, false, failing);
        // Reached only if encodeJpeg returned normally instead of letting the sink's exception
        // through.
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Cannot create file out.jpg");
    }
    StringSink sink;
    // A width of 0 with otherwise valid data must raise Error.
    EXPECT_THROW(encodeJpeg({rgb.data(), 0, 40, 120}, 80, false, sink), Error);
}

}  // namespace
}  // namespace varnello
