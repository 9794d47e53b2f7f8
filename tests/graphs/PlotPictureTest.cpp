/*
 * Exercises the plot command end to end. SetUp writes the built-in GainDataGraph table into a
 * scratch folder, each test runs the command on it with run, and then it reads back the bytes
 * written. JPEG outputs are checked by the size jpegSize reads from the file, and other kinds are
 * checked by their leading bytes. The PPM output is compared byte for byte with the image
 * drawChartPicture makes of a PointChart bound to the same table. Failure cases check the exit
 * code, the error text and that no folder was created.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliTestSupport.h"
#include "datastore/BuiltinContents.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/packet/TableFiles.h"
#include "graphs/AmplifierGraph.h"
#include "graphs/PointChart.h"
#include "graphs/PpmChart.h"
#include "platform/ChartPicture.h"
#include "support/JpegSegments.h"
#include "support/ScratchFolder.h"

namespace varnello::cli {
namespace {

using testing_support::JpegSize;
using testing_support::jpegSize;

// Reads the file as raw bytes; a file that cannot be opened leaves the string empty, so the
// comparison that follows fails instead of throwing.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class PlotPicture : public ::testing::Test {
  protected:
    // Runs before each test, so every test starts from the same table file at graph.
    void SetUp() override {
        Table table("GainDataGraph", gainDataGraphFields());
        table.assign(builtinGainDataGraph());
        TableFiles().write(table, graph);
    }
    // The folder must be declared before graph, because graph's initializer uses it and members
    // are initialized in declaration order.
    testing_support::ScratchFolder folder{"varnello-plot-pictures"};
    const std::string graph = (folder / "GainDataGraph.xml").string();
};

TEST_F(PlotPicture, WritesTheExportedPictureAtThePlotsSize) {
    struct Case {
        std::vector<std::string> args;  // after "plot FILE"
        const char* written;
        JpegSize size;
    };
    // The first case gives --out with no extension and expects small.jpg to be written; the drag
    // case zooms but keeps the default size.
    const Case cases[] = {
        {{"--size", "300x200", "--out", (folder / "small").string()}, "small.jpg", {300, 200}},
        // The chart's size in the main window at its default size.
        {{"--out", (folder / "default.jpg").string()}, "default.jpg", {538, 413}},
        {{"--drag", "left", "100", "100", "200", "200", "--out", (folder / "zoomed.jpg").string()},
         "zoomed.jpg",
         {538, 413}},
    };
    // Each run puts plot and the table path before the case's own arguments.
    for (const Case& c : cases) {
        std::vector<std::string> args = {"plot", graph};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun r = run(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(jpegSize(readAll(folder / c.written)), c.size) << c.written;
    }
    // The drag must change the drawing, not only keep the size, so the zoomed file must differ
    // from the default one.
    EXPECT_NE(readAll(folder / "zoomed.jpg"), readAll(folder / "default.jpg"));
}

// --out takes the kind of picture from the extension; any other extension is a JPEG as before.
TEST_F(PlotPicture, TheOutputsExtensionChoosesTheKind) {
    const struct {
        const char* name;
        std::string start;
    } cases[] = {{"chart.png", "\x89PNG\r\n"},
                 {"chart.SVG", "<?xml"},
                 {"chart.pdf", "%PDF-"},
                 {"chart.jpeg", "\xFF\xD8\xFF"},
                 {"chart.picture", "\xFF\xD8\xFF"}};
    // Only as many leading bytes as the expected start holds are compared; .SVG in capitals and
    // the unknown .picture show how the extension is matched.
    for (const auto& c : cases) {
        const CliRun r =
            run({"plot", graph, "--size", "300x200", "--out", (folder / c.name).string()});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(readAll(folder / c.name).substr(0, c.start.size()), c.start) << c.name;
    }
    // The PNG is also decoded with Qt to check its pixel size, which the leading bytes alone do
    // not show.
    EXPECT_EQ(QImage(QString::fromStdString((folder / "chart.png").string())).size(),
              QSize(300, 200));
}

TEST_F(PlotPicture, PpmIsTheChartAsTheProgramDrawsIt) {
    const std::string picture = (folder / "chart.ppm").string();
    // --picture writes the PPM file and must print nothing to standard output.
    const CliRun r = run({"plot", graph, "--size", "300x200", "--picture", picture});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.out.empty());
    const std::string bytes = readAll(picture);
    const std::string header = "P6\n300 200\n255\n";
    // A binary PPM is its text header followed by three bytes per pixel, so 300 by 200 pixels add
    // 180000 bytes.
    ASSERT_EQ(bytes.size(), header.size() + 300 * 200 * 3);
    EXPECT_EQ(bytes.substr(0, header.size()), header);

    // The same pixels as the window's drawing, which Export Graph and Print Graph use too.
    Table table("GainDataGraph", gainDataGraphFields());
    table.assign(builtinGainDataGraph());
    DataSource source(table);
    PointChart chart;
    // The binding ties the table's source to the chart for the rest of the test, so the chart
    // holds the table's data when it is drawn.
    const ChartBinding binding(source, chart);
    const QImage drawn = drawChartPicture(chart, 300, 200, RegionalFormats{});
    std::string expected;
    // Only the first 300 * 3 bytes of each scan line are taken, which drops any padding at the end
    // of a line so that rows match the PPM's packed rows.
    for (int y = 0; y < drawn.height(); ++y)
        expected.append(reinterpret_cast<const char*>(drawn.constScanLine(y)), 300 * 3);
    EXPECT_TRUE(bytes.substr(header.size()) == expected);
}

TEST_F(PlotPicture, AnUnwritablePathIsReportedWithExitCodeOne) {
    // Both output options must fail in the same way when the parent folder does not exist.
    for (const char* option : {"--out", "--picture"}) {
        const std::string out = (folder / "missing" / "chart.jpg").string();
        const CliRun r = run({"plot", graph, option, out});
        EXPECT_EQ(r.code, 1) << option;
        EXPECT_EQ(r.err, "Cannot create file " + out + "\n") << option;
        // The command must not create the missing folder on its way to failing.
        EXPECT_FALSE(std::filesystem::exists(folder / "missing")) << option;
    }
}

TEST_F(PlotPicture, ThePpmViewDrawsEachAmplifierInItsOwnColour) {
    Table gainTable("GainData", gainDataFields());
    gainTable.assign(builtinGainData());
    const std::string gain = (folder / "GainData.xml").string();
    // The --ppm view reads a GainData table, not the graph table written in SetUp.
    TableFiles().write(gainTable, gain);
    const std::string picture = (folder / "ppm.ppm").string();
    const CliRun r = run(
        {"plot", gain, "--ppm", "--amplifier", "7,8", "--size", "400x300", "--picture", picture});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string bytes = readAll(picture);
    const std::string header = "P6\n400 300\n255\n";
    ASSERT_EQ(bytes.size(), header.size() + 400 * 300 * 3);
    // Counts the pixels that exactly match a colour, stepping over whole pixels after the header.
    auto count = [&](Rgb colour) {
        int found = 0;
        for (size_t i = header.size(); i + 2 < bytes.size(); i += 3) {
            if (static_cast<uint8_t>(bytes[i]) == colour.red &&
                static_cast<uint8_t>(bytes[i + 1]) == colour.green &&
                static_cast<uint8_t>(bytes[i + 2]) == colour.blue)
                ++found;
        }
        return found;
    };
    // Each series' 65 points, less those hidden under later ones.
    EXPECT_GT(count(ppmSeriesColour(0)), 100);
    EXPECT_GT(count(ppmSeriesColour(1)), 100);
    // Only two amplifiers are chosen, so the third series colour must not appear at all.
    EXPECT_EQ(count(ppmSeriesColour(2)), 0);
}

}  // namespace
}  // namespace varnello::cli
