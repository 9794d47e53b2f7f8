/*
 * Exercises the chart export functions on files they write into a scratch folder and read back as
 * raw bytes. The JPEG checks cover the segment layout, quantisation and Huffman tables, the
 * fallback to the chart's own size, the ".jpg" extension rule, the quality range and the failure
 * paths. The PNG, SVG and PDF checks compare those pictures with the drawn image and with
 * renderings by external tools. Each fixture makes sure an offscreen Qt GUI application exists,
 * and tests that need an external tool skip when its shell command fails.
 */
#include "platform/ChartPicture.h"
#include "platform/ChartPictures.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/Error.h"
#include "common/Fnv1a.h"
#include "support/JpegSegments.h"
#include "support/OffscreenApplication.h"
#include "support/ScratchFolder.h"
#include "support/ShellCommand.h"

namespace varnello {
namespace {

using testing_support::jpegSegments;
using testing_support::JpegSize;
using testing_support::jpegSize;
using testing_support::ScratchFolder;
// The tests read the runner's result as a pair: the first member tells whether the command
// succeeded and the second holds its output, which the skip messages show.
const auto run = testing_support::runShell;

std::string readAll(const std::filesystem::path& path) {
    // Binary mode keeps every byte unchanged, which the segment parsing and the hash comparisons
    // need.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A chart as the window shows it at 592 x 379: a title, readings over three days, one null.
PointChart sampleChart() {
    PointChart chart;
    chart.setTitleLines({"Amplifier = 3"});
    chart.setSize(592, 379);
    // The x values run from 45000 to 45002.75 in quarter steps, twelve points over three days. The
    // y values cycle through 0.970 to 0.974 every five points, and only the eighth point (i == 7)
    // gets a true third argument.
    for (int i = 0; i < 12; ++i)
        chart.addPoint(45000.0 + i * 0.25, 0.97 + 0.001 * (i % 5), i == 7);
    return chart;
}

// Each test gets its own scratch folder, a fresh copy of the sample chart that it may change, and
// default regional formats.
class ChartPictureTest : public testing::Test {
  protected:
    ChartPictureTest() { testing_support::ensureOffscreenApplication<QGuiApplication>(); }
    ScratchFolder folder{"varnello-picture"};
    PointChart chart = sampleChart();
    RegionalFormats formats;
};

// The IJG tables of the JPEG standard's annex K in natural order, and the zigzag order in
// which a DQT segment lists them.
constexpr std::array<int, 64> kLuminance = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<int, 64> kChrominance = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
constexpr std::array<int, 64> kZigzag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// A DQT segment's payload for one table scaled to quality 80 (factor 40 %).
std::string dqtAtQuality80(int id, const std::array<int, 64>& table) {
    // The first byte is the table id, 0 or 1. The 64 entries follow in zigzag order, each scaled
    // to 40 % with rounding: luminance's first entry 16 gives (640 + 50) / 100 = 6, and a 99 gives
    // 40. The clamp holds each value in 1..255 so it fits a byte.
    std::string payload(1, char(id));
    for (int k : kZigzag)
        payload += char(std::clamp((table[k] * 40 + 50) / 100, 1, 255));
    return payload;
}

TEST_F(ChartPictureTest, WritesABaselineJfifFileAtTheChartsSizeWithTheStandardTables) {
    exportChartJpeg(chart, (folder / "chart.jpg").string(), false, JpegPerformance::BestQuality, 80,
                    chart.width(), chart.height(), formats);
    const auto segments = jpegSegments(readAll(folder / "chart.jpg"));
    std::vector<int> markers;
    for (const auto& s : segments)
        markers.push_back(s.marker);
    // In order: start of image, a JFIF APP0, two quantisation tables, a baseline frame header,
    // four Huffman tables, the scan header and end of image.
    EXPECT_EQ(markers,
              (std::vector<int>{0xD8, 0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA, 0xD9}));
    // This is an ASSERT placed after the marker check, so the indexing below only runs when all
    // eleven segments exist.
    ASSERT_EQ(segments.size(), 11u);
    EXPECT_EQ(segments[1].payload.substr(0, 5), std::string("JFIF\0", 5));
    // The luminance table must carry id 0 and the chrominance table id 1, in that order.
    EXPECT_EQ(segments[2].payload, dqtAtQuality80(0, kLuminance));
    EXPECT_EQ(segments[3].payload, dqtAtQuality80(1, kChrominance));
    // Eight bits, 379 rows of 592; Y sampled 2 x 2 against Cb and Cr.
    EXPECT_EQ(segments[4].payload, std::string("\x08\x01\x7B\x02\x50\x03"
                                               "\x01\x22\x00\x02\x11\x01\x03\x11\x01",
                                               15));
    // The standard DC and AC luminance tables' code counts, not optimised ones.
    EXPECT_EQ(
        segments[5].payload.substr(0, 17),
        std::string("\x00\x00\x01\x05\x01\x01\x01\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00", 17));
    EXPECT_EQ(
        segments[6].payload.substr(0, 17),
        std::string("\x10\x00\x02\x01\x03\x03\x02\x04\x03\x05\x05\x04\x04\x00\x00\x01\x7D", 17));
}

// Width and height are replaced independently: (-1, 200) keeps the height 200 and takes the
// chart's width 592. Every case overwrites the same file, so each is read right after it is
// written.
TEST_F(ChartPictureTest, ASizeOfZeroOrLessTakesTheChartsOwn) {
    struct Case {
        int width, height;
        JpegSize expected;
    };
    for (const Case& c :
         {Case{0, 0, {592, 379}}, Case{-1, 200, {592, 200}}, Case{800, 600, {800, 600}}}) {
        exportChartJpeg(chart, (folder / "sized.jpg").string(), false, JpegPerformance::BestSpeed,
                        80, c.width, c.height, formats);
        EXPECT_EQ(jpegSize(readAll(folder / "sized.jpg")), c.expected)
            << c.width << " x " << c.height;
    }
}

// A name gets ".jpg" only when its last component has no extension. Any existing extension is kept
// whatever its kind or case, and the dot in the folder "v1.2" does not count.
TEST_F(ChartPictureTest, ANameWithoutAnExtensionGetsJpg) {
    struct Case {
        const char* given;
        const char* written;
    };
    for (const Case& c : {Case{"Chart", "Chart.jpg"}, Case{"Chart.JPG", "Chart.JPG"},
                          Case{"Chart.png", "Chart.png"}, Case{"v1.2/Chart", "v1.2/Chart.jpg"}}) {
        // create_directories does nothing when the folder already exists, so repeating it on each
        // pass is harmless.
        std::filesystem::create_directories(folder / "v1.2");
        EXPECT_EQ(withJpegExtension((folder / c.given).string()), (folder / c.written).string());
    }
    // The export applies the same rule, so "Plain" lands as "Plain.jpg". Zero width and height
    // take the chart's size.
    exportChartJpeg(chart, (folder / "Plain").string(), false, JpegPerformance::BestQuality, 80, 0,
                    0, formats);
    EXPECT_TRUE(std::filesystem::exists(folder / "Plain.jpg"));
}

TEST_F(ChartPictureTest, AQualityOutside1To100IsARangeErrorAndWritesNothing) {
    // After each rejected quality the file is checked to be absent, which shows the range is
    // checked before anything is created.
    for (int quality : {0, 101, -5}) {
        try {
            exportChartJpeg(chart, (folder / "q.jpg").string(), false, JpegPerformance::BestQuality,
                            quality, 0, 0, formats);
            // ADD_FAILURE rather than FAIL, so the remaining qualities still run.
            ADD_FAILURE() << quality << " accepted";
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()),
                      "JPEG quality " + std::to_string(quality) + " is out of the range 1 to 100");
        }
        EXPECT_FALSE(std::filesystem::exists(folder / "q.jpg"));
    }
    // Both ends of the range are accepted.
    for (int quality : {1, 100}) {
        EXPECT_NO_THROW(exportChartJpeg(chart, (folder / "q.jpg").string(), false,
                                        JpegPerformance::BestQuality, quality, 0, 0, formats));
    }
}

TEST_F(ChartPictureTest, AFileThatCannotBeCreatedIsReportedAndAnOldOneReplaced) {
    // The parent folder does not exist. The expected message names the path with ".jpg" added, so
    // the extension is applied before the file is opened.
    const std::filesystem::path missing = folder / "no such folder" / "chart";
    try {
        exportChartJpeg(chart, missing.string(), false, JpegPerformance::BestQuality, 80, 0, 0,
                        formats);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot create file " + missing.string() + ".jpg");
    }
    // The export does not create missing folders.
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));

    // A non-JPEG file sits under the target name. Exporting over it replaces its contents, as the
    // 592 x 379 size read back shows.
    std::ofstream(folder / "old.jpg") << "old picture";
    exportChartJpeg(chart, (folder / "old.jpg").string(), false, JpegPerformance::BestQuality, 80,
                    0, 0, formats);
    EXPECT_EQ(jpegSize(readAll(folder / "old.jpg")), (JpegSize{592, 379}));
}

// Drawing ignores visibility: a hidden chart gives the same 300 x 200 image pixel for pixel.
TEST_F(ChartPictureTest, AHiddenChartIsDrawnAsAVisibleOne) {
    const QImage visible = drawChartPicture(chart, 300, 200, formats);
    chart.setVisible(false);
    EXPECT_EQ(drawChartPicture(chart, 300, 200, formats), visible);
}

// The chart as PNG, SVG and PDF pictures beside the JPEG: each vector picture rendered back
// by the system's own renderers (rsvg-convert, pdftoppm) matches the PNG's pixels, the PDF
// carries its fonts, and the JPEG is the file it always was.

uint64_t hashOf(const std::string& bytes) {
    // A 64-bit FNV-1a hash over the exact bytes, used to pin the JPEG output.
    Fnv1a hash;
    hash.add(bytes.data(), bytes.size());
    return hash.value();
}

// The ppm view as the window shows it at 538 x 413: two series in their colours, an outlier,
// a step marker, two service events and points beyond both limits.
PointChart richChart() {
    PointChart chart;
    chart.setTitleLines({"Amplifier = 3, 9 (ppm)", "from the first point"});
    chart.setLegend({{"3", {0, 0, 255}}, {"9", {255, 127, 14}}});
    chart.setMarkers({{45010, 0}});
    chart.setEvents({{45010, "Board change"}, {45030.5, "Bake-out"}});
    chart.setValuePattern("#,##0.###");
    chart.setSize(538, 413);
    // The wobble ((i * 7) % 5 - 2) * 0.8 cycles -1.6, 0, 1.6, -0.8, 0.8 for i = 0..4. Series 0
    // steps up by 40 from i = 10, at x 45010, where the marker and the first event sit. Series 1
    // mirrors the wobble around 10. Only series 0's point at i = 20 gets a true fifth field, and
    // its points at i = 5 and i = 25 lie beyond the warning and action limits.
    for (int i = 0; i < 40; ++i) {
        const double wobble = ((i * 7) % 5 - 2) * 0.8;
        ChartPoint a{45000.0 + i,
                     (i >= 10 ? 40 : 0) + wobble,
                     false,
                     0,
                     i == 20,
                     i == 5    ? PointLimit::BeyondWarning
                     : i == 25 ? PointLimit::BeyondAction
                               : PointLimit::Within};
        ChartPoint b{45000.0 + i, 10 - wobble, false, 1, false, PointLimit::Within};
        chart.addPoint(a);
        chart.addPoint(b);
    }
    return chart;
}

// This fixture holds no chart; each test builds the one it needs.
class ChartPicturesTest : public testing::Test {
  protected:
    ChartPicturesTest() { testing_support::ensureOffscreenApplication<QGuiApplication>(); }
    ScratchFolder folder{"varnello-pictures"};
    RegionalFormats formats;
};

// Today's JPEG files, byte for byte (their FNV-1a hashes, taken before the other kinds came).
TEST_F(ChartPicturesTest, TheJpegIsTheFileItAlwaysWas) {
    // Both hashes pin exact bytes, so any change to the encoder settings, the tables or the
    // drawing of either chart breaks this test.
    const struct {
        PointChart chart;
        uint64_t hash;
    } cases[] = {{sampleChart(), 14907201157410110814u}, {richChart(), 8061481027187081659u}};
    for (const auto& c : cases) {
        const std::filesystem::path file = folder / "chart.jpg";
        exportChartJpeg(c.chart, file.string(), false, JpegPerformance::BestQuality, 80,
                        c.chart.width(), c.chart.height(), formats);
        EXPECT_EQ(hashOf(readAll(file)), c.hash);
    }
}

// How far two pictures of one size are apart: the share of pixels whose colour differs by more
// than `level` in some channel.
double shareApart(const QImage& a, const QImage& b, int level) {
    // Converting both images to RGB32 lets pixel() read the channels the same way whatever formats
    // they arrived in. y is indexed by x's dimensions, so callers must pass pictures of equal
    // size.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    std::size_t apart = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            // With a level of 16, a pixel 20 apart in red alone counts, while one exactly 16 apart
            // in every channel does not.
            if (std::abs(qRed(p) - qRed(q)) > level || std::abs(qGreen(p) - qGreen(q)) > level ||
                std::abs(qBlue(p) - qBlue(q)) > level)
                ++apart;
        }
    }
    // A share over all pixels, so 0.03 means 3 %.
    return double(apart) / (double(x.width()) * x.height());
}

// The SVG and PDF, rendered back at the chart's size by the system's renderers, have the PNG's
// pixels but for antialiased edges and the glyphs' hinting; the PNG has the JPEG's pixels
// without loss.
TEST_F(ChartPicturesTest, VectorPicturesRenderAsThePngsPixels) {
    const PointChart chart = richChart();
    const std::filesystem::path png = folder / "chart.png";
    // Width and height 0 take the chart's own 538 x 413, which the assertion below checks.
    exportChartPicture(chart, png.string(), PictureKind::Png, 0, 0, formats);
    const QImage pixels(QString::fromStdString(png.string()));
    ASSERT_EQ(pixels.size(), QSize(538, 413));
    // The PNG must equal the drawn picture exactly, which shows the PNG output loses nothing.
    EXPECT_EQ(pixels.convertToFormat(QImage::Format_RGB888),
              drawChartPicture(chart, 538, 413, formats));

    // The SVG is given no extension, yet rsvg-convert reads chart.svg, so the export must add it.
    exportChartPicture(chart, (folder / "chart").string(), PictureKind::Svg, 0, 0, formats);
    exportChartPicture(chart, (folder / "chart.pdf").string(), PictureKind::Pdf, 0, 0, formats);
    // The single quotes keep paths that contain spaces as one shell argument.
    const auto svg = run("rsvg-convert -w 538 -h 413 -o '" + (folder / "svg.png").string() + "' '" +
                         (folder / "chart.svg").string() + "'");
    if (!svg.first) GTEST_SKIP() << "rsvg-convert: " << svg.second;
    // With -singlefile, pdftoppm writes the prefix plus ".png" with no page number, giving
    // pdf.png.
    const auto pdf = run("pdftoppm -scale-to-x 538 -scale-to-y 413 -png -singlefile '" +
                         (folder / "chart.pdf").string() + "' '" + (folder / "pdf").string() + "'");
    if (!pdf.first) GTEST_SKIP() << "pdftoppm: " << pdf.second;
    for (const char* rendered : {"svg.png", "pdf.png"}) {
        SCOPED_TRACE(rendered);
        const QImage back(QString::fromStdString((folder / rendered).string()));
        ASSERT_EQ(back.size(), pixels.size());
        // Measured: about 1 % (SVG) and 2.2 % (PDF) of the pixels more than 96 levels apart, on
        // the edges of glyphs a pixel higher or lower and of circles.
        EXPECT_LT(shareApart(back, pixels, 96), 0.03);
        EXPECT_LT(shareApart(back, pixels, 16), 0.08);
    }
}

// The PDF's text is real text in embedded fonts; the SVG's is text too.
TEST_F(ChartPicturesTest, VectorPicturesHoldRealTextAndThePdfItsFonts) {
    const PointChart chart = richChart();
    const std::filesystem::path pdf = folder / "chart.pdf";
    exportChartPicture(chart, pdf.string(), PictureKind::Pdf, 0, 0, formats);
    const auto fonts = run("pdffonts '" + pdf.string() + "'");
    if (!fonts.first) GTEST_SKIP() << "pdffonts: " << fonts.second;
    std::istringstream lines(fonts.second);
    std::string line;
    int listed = 0;
    while (std::getline(lines, line)) {
        // The header and ruler lines are skipped; every other line lists one font and must contain
        // a " yes " column.
        if (line.starts_with("name") || line.starts_with("---")) continue;
        ++listed;
        EXPECT_NE(line.find(" yes "), std::string::npos) << "not embedded: " << line;
    }
    // At least one font must be listed, so an empty listing cannot pass.
    EXPECT_GT(listed, 0) << fonts.second;
    // The "-" makes pdftotext write to standard output. Its success is not checked; only the
    // presence of the two strings is.
    const auto text = run("pdftotext '" + pdf.string() + "' -");
    EXPECT_NE(text.second.find("Board change"), std::string::npos) << text.second;
    EXPECT_NE(text.second.find("Beyond action"), std::string::npos) << text.second;

    exportChartPicture(chart, (folder / "chart.svg").string(), PictureKind::Svg, 0, 0, formats);
    const std::string svg = readAll(folder / "chart.svg");
    // The label must appear as the content between tags, not as drawn outlines, and no image
    // element may be present.
    EXPECT_NE(svg.find(">Board change<"), std::string::npos);
    EXPECT_EQ(svg.find("<image"), std::string::npos) << "no pictures inside";
}

TEST_F(ChartPicturesTest, TheKindComesFromTheExtensionAndAFailedWriteLeavesNoFile) {
    const struct {
        const char* name;
        std::optional<PictureKind> kind;
    } names[] = {{"a.jpg", PictureKind::Jpeg}, {"a.JPEG", PictureKind::Jpeg},
                 {"a.png", PictureKind::Png},  {"b.Svg", PictureKind::Svg},
                 {"c.PDF", PictureKind::Pdf},  {"d.txt", std::nullopt},
                 {"e", std::nullopt},          {"dir.pdf/e", std::nullopt}};
    // Extensions are matched without regard to case. A missing or unknown extension gives nullopt,
    // and "dir.pdf/e" shows that a dot in a folder name is ignored.
    for (const auto& n : names)
        EXPECT_EQ(pictureKindOfName(n.name), n.kind) << n.name;
    EXPECT_EQ(withPictureExtension("chart", PictureKind::Svg), "chart.svg");
    // An existing extension is kept even when it does not match the kind.
    EXPECT_EQ(withPictureExtension("chart.x", PictureKind::Svg), "chart.x");

    const std::filesystem::path missing = folder / "no folder" / "chart.pdf";
    try {
        exportChartPicture(richChart(), missing.string(), PictureKind::Pdf, 0, 0, formats);
        FAIL() << "written";
    } catch (const Error& error) {
        // No extension is added here because the name already ends in ".pdf".
        EXPECT_EQ(std::string(error.what()), "Cannot create file " + missing.string());
    }
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
}

}  // namespace
}  // namespace varnello
