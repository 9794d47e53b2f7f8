// The chart as PNG, SVG and PDF pictures beside the JPEG: each vector picture rendered back
// by the system's own renderers (rsvg-convert, pdftoppm) matches the PNG's pixels, the PDF
// carries its fonts, and the JPEG is the file it always was.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/Error.h"
#include "common/Fnv1a.h"
#include "platform/ChartPicture.h"
#include "platform/ChartPictures.h"
#include "support/OffscreenApplication.h"
#include "support/ScratchFolder.h"

namespace varnello {
namespace {

using testing_support::ScratchFolder;

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

uint64_t hashOf(const std::string& bytes) {
    Fnv1a hash;
    hash.add(bytes.data(), bytes.size());
    return hash.value();
}

// The output of a shell command, and whether it succeeded.
std::pair<bool, std::string> run(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {false, out};
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    return {pclose(pipe) == 0, out};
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

// A chart of one series "Data" as Update Graph leaves it.
PointChart plainChart() {
    PointChart chart;
    chart.setTitleLines({"Amplifier = 3"});
    chart.setSize(592, 379);
    for (int i = 0; i < 12; ++i)
        chart.addPoint(45000.0 + i * 0.25, 0.97 + 0.001 * (i % 5), i == 7);
    return chart;
}

class ChartPicturesTest : public testing::Test {
  protected:
    ChartPicturesTest() { testing_support::ensureOffscreenApplication<QGuiApplication>(); }
    ScratchFolder folder{"varnello-pictures"};
    RegionalFormats formats;
};

// Today's JPEG files, byte for byte (their FNV-1a hashes, taken before the other kinds came).
TEST_F(ChartPicturesTest, TheJpegIsTheFileItAlwaysWas) {
    const struct {
        PointChart chart;
        uint64_t hash;
    } cases[] = {{plainChart(), 14907201157410110814u}, {richChart(), 8061481027187081659u}};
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
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    std::size_t apart = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            if (std::abs(qRed(p) - qRed(q)) > level || std::abs(qGreen(p) - qGreen(q)) > level ||
                std::abs(qBlue(p) - qBlue(q)) > level)
                ++apart;
        }
    }
    return double(apart) / (double(x.width()) * x.height());
}

// The SVG and PDF, rendered back at the chart's size by the system's renderers, have the PNG's
// pixels but for antialiased edges and the glyphs' hinting; the PNG has the JPEG's pixels
// without loss.
TEST_F(ChartPicturesTest, VectorPicturesRenderAsThePngsPixels) {
    const PointChart chart = richChart();
    const std::filesystem::path png = folder / "chart.png";
    exportChartPicture(chart, png.string(), PictureKind::Png, 0, 0, formats);
    const QImage pixels(QString::fromStdString(png.string()));
    ASSERT_EQ(pixels.size(), QSize(538, 413));
    EXPECT_EQ(pixels.convertToFormat(QImage::Format_RGB888),
              drawChartPicture(chart, 538, 413, formats));

    exportChartPicture(chart, (folder / "chart").string(), PictureKind::Svg, 0, 0, formats);
    exportChartPicture(chart, (folder / "chart.pdf").string(), PictureKind::Pdf, 0, 0, formats);
    const auto svg = run("rsvg-convert -w 538 -h 413 -o '" + (folder / "svg.png").string() + "' '" +
                         (folder / "chart.svg").string() + "'");
    if (!svg.first) GTEST_SKIP() << "rsvg-convert: " << svg.second;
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
        if (line.starts_with("name") || line.starts_with("---")) continue;
        ++listed;
        EXPECT_NE(line.find(" yes "), std::string::npos) << "not embedded: " << line;
    }
    EXPECT_GT(listed, 0) << fonts.second;
    const auto text = run("pdftotext '" + pdf.string() + "' -");
    EXPECT_NE(text.second.find("Board change"), std::string::npos) << text.second;
    EXPECT_NE(text.second.find("Beyond action"), std::string::npos) << text.second;

    exportChartPicture(chart, (folder / "chart.svg").string(), PictureKind::Svg, 0, 0, formats);
    const std::string svg = readAll(folder / "chart.svg");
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
    for (const auto& n : names)
        EXPECT_EQ(pictureKindOfName(n.name), n.kind) << n.name;
    EXPECT_EQ(withPictureExtension("chart", PictureKind::Svg), "chart.svg");
    EXPECT_EQ(withPictureExtension("chart.x", PictureKind::Svg), "chart.x");

    const std::filesystem::path missing = folder / "no folder" / "chart.pdf";
    try {
        exportChartPicture(richChart(), missing.string(), PictureKind::Pdf, 0, 0, formats);
        FAIL() << "written";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot create file " + missing.string());
    }
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
}

}  // namespace
}  // namespace varnello
