/*
 * Paints through QtDrawingSurface onto RGB QImages and checks single pixels, so that the Qt
 * surface matches the pixel geometry of the chart layout. The tests cover axis lines, point
 * circles, dashed markers, crosses, scaling and text measurement. The suite creates one
 * QGuiApplication, since fonts and palettes need one. The last test draws a dense chart twice and
 * compares the default surface, which may skip circles, against a subclass that draws every
 * circle.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <cmath>
#include <utility>
#include <vector>

#include "graphs/ChartDrawing.h"
#include "platform/QtDrawingSurface.h"

namespace varnello {
namespace {

// Reads a pixel as Rgb so it compares directly with the chart colour constants.
Rgb at(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return {static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
            static_cast<uint8_t>(c.blue())};
}

ChartLayout smallLayout() {
    ChartLayout layout;
    layout.width = 120;
    layout.height = 80;
    layout.plot = {20, 10, 100, 60};
    // Each mapping takes data 0..1 linearly to pixels: x = 20 + v * 79 and y = 59 - v * 49. For
    // example, 0.5 lands at (59.5, 34.5) and 0.25 across at 39.75.
    layout.bottom.mapping = {0, 1, 20, 99};
    layout.left.mapping = {0, 1, 59, 10};
    return layout;
}

class QtDrawingSurfaceTest : public ::testing::Test {
  protected:
    // Static storage keeps argc and argv valid for the whole life of the application, as Qt
    // requires.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        // Creates the application only if none exists yet; it is never deleted.
        if (!QGuiApplication::instance()) app_ = new QGuiApplication(argc, argv);
    }
    static inline QGuiApplication* app_ = nullptr;
};

TEST_F(QtDrawingSurfaceTest, DrawsOnARgbPictureWithTheSamePixelsAsTheChartLayout) {
    QImage image(120, 80, QImage::Format_RGB888);
    {
        QPainter painter(&image);
        QtDrawingSurface surface(painter);
        // An empty legend and one point in the middle of the data range.
        drawChart(surface, smallLayout(), {}, std::vector<ChartPoint>{{0.5, 0.5, false}});
    }
    // The unpainted plot area shows the palette's button colour, so the expected background comes
    // from the platform palette, not a fixed value.
    const QColor button = QGuiApplication::palette().color(QPalette::Button);
    const Rgb face{static_cast<uint8_t>(button.red()), static_cast<uint8_t>(button.green()),
                   static_cast<uint8_t>(button.blue())};
    EXPECT_EQ(at(image, 30, 30), face);
    EXPECT_EQ(at(image, 60, 35), kChartBlue);   // the point's centre pixel (59.5, 34.5)
    EXPECT_EQ(at(image, 50, 60), kChartBlack);  // bottom axis line: rows 60 and 61
    EXPECT_EQ(at(image, 50, 61), kChartBlack);
    EXPECT_EQ(at(image, 18, 30), kChartBlack);  // left axis line: columns 18 and 19
    EXPECT_EQ(at(image, 19, 30), kChartBlack);
}

TEST_F(QtDrawingSurfaceTest, ScalesChartPixelsOntoALargerPage) {
    QImage image(240, 160, QImage::Format_RGB888);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // A scale of 2 doubles chart coordinates: the 20 x 20 square at (10, 10) covers pixels 20
        // to 39.
        QtDrawingSurface surface(painter, 2.0);
        surface.fillRect({10, 10, 20, 20}, kChartBlue);
    }
    EXPECT_EQ(at(image, 20, 20), kChartBlue);
    EXPECT_EQ(at(image, 39, 39), kChartBlue);
    // Pixel 41 lies outside the doubled square.
    EXPECT_EQ(at(image, 41, 41), (Rgb{255, 255, 255}));
}

TEST_F(QtDrawingSurfaceTest, MeasuresWithTheFontsItDrawsWith) {
    QImage image(10, 10, QImage::Format_RGB888);
    QPainter painter(&image);
    QtDrawingSurface surface(painter);
    // Only orderings are checked, so the test holds whatever fonts are installed.
    EXPECT_EQ(surface.textWidth(ChartFont::AxisLabel, ""), 0);
    EXPECT_GT(surface.textWidth(ChartFont::AxisLabel, "10.00000"),
              surface.textWidth(ChartFont::AxisLabel, "1.0"));
    EXPECT_GT(surface.textWidth(ChartFont::Title, "Data"),
              surface.textWidth(ChartFont::Legend, "Data"));
    EXPECT_GT(surface.lineHeight(ChartFont::Title), surface.lineHeight(ChartFont::AxisLabel));
}

TEST_F(QtDrawingSurfaceTest, MarkersAreDashedAndOutliersAreCrossesInTheirSeriesColour) {
    constexpr Rgb red{220, 0, 0};
    PointChart chart;
    chart.setLegend({{"A", red}});
    chart.setMarkers({{0.5, 0}});                 // column 60 (59.5 rounded)
    chart.addPoint({0.25, 0.5, false, 0, true});  // pixel (40, 35) (39.75, 34.5 rounded)
    QImage image(120, 80, QImage::Format_RGB888);
    {
        QPainter painter(&image);
        QtDrawingSurface surface(painter);
        drawChart(surface, smallLayout(), chart);
    }
    // The background is read from the picture itself instead of the palette.
    const Rgb face = at(image, 30, 20);
    EXPECT_NE(face, red);
    // Dashes of four pixels and gaps of two, from the plot's top row (10).
    for (int y = 10; y < 60; ++y) {
        // With a period of kDashLength + kDashGap rows counted from row 10, the first kDashLength
        // rows of each period are red; with 4 and 2, rows 10–13 are red, rows 14–15 background,
        // rows 16–19 red.
        const bool dash = (y - 10) % (kDashLength + kDashGap) < kDashLength;
        EXPECT_EQ(at(image, 60, y), dash ? red : face) << y;
    }
    // Both diagonals through the centre; no circle around it.
    for (int d : {-2, -1, 0, 1, 2}) {
        EXPECT_EQ(at(image, 40 + d, 35 + d), red) << d;
        EXPECT_EQ(at(image, 40 + d, 35 - d), red) << d;
    }
    // Pixels three away along the axes stay background.
    for (const auto& [x, y] : {std::pair{40, 32}, {40, 38}, {37, 35}, {43, 35}})
        EXPECT_EQ(at(image, x, y), face) << x << ',' << y;
}

// The surface as it draws without skipping a circle, for comparison.
class EveryCircleSurface : public QtDrawingSurface {
  public:
    using QtDrawingSurface::QtDrawingSurface;
    // Returning false here is the only difference from the base surface.
    bool circlesAtWholePixels() const override { return false; }
};

// Thousands of points of three series on a few pixels, with crosses among them: drawing only
// the circles that no later circle covers gives the same pixels as drawing every one.
TEST_F(QtDrawingSurfaceTest, SkippingCoveredCirclesChangesNoPixel) {
    PointChart chart;
    chart.setLegend({{"A", {220, 0, 0}}, {"B", {0, 160, 0}}, {"C", {0, 0, 255}}});
    // x repeats over 97 columns, and y follows a sine whose amplitude grows with the series index
    // i % 3; every 41st point is a cross, as in the marker test.
    for (int i = 0; i < 6000; ++i) {
        const double x = (i % 97) / 96.0;
        const double y = 0.5 + 0.4 * std::sin(i * 0.37) * ((i % 3) + 1) / 3;
        chart.addPoint({x, y, i % 50 == 7, static_cast<uint16_t>(i % 3), i % 41 == 0});
    }
    const auto draw = [&](bool everyCircle) {
        QImage image(120, 80, QImage::Format_RGB888);
        QPainter painter(&image);
        if (everyCircle) {
            EveryCircleSurface surface(painter);
            drawChart(surface, smallLayout(), chart);
        } else {
            QtDrawingSurface surface(painter);
            // The default surface must report the skipping path, or the comparison would test
            // nothing.
            EXPECT_TRUE(surface.circlesAtWholePixels());
            drawChart(surface, smallLayout(), chart);
        }
        // Ends painting before the image is copied out, so the painter is no longer active on it.
        painter.end();
        return image;
    };
    // QImage equality compares every pixel.
    EXPECT_EQ(draw(false), draw(true));
}

}  // namespace
}  // namespace varnello
