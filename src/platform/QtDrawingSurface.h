#pragma once

#include <QFont>
#include <QImage>
#include <vector>

#include "graphs/DrawingSurface.h"

class QBrush;
class QColor;
class QPainter;
class QPen;
class QRect;
class QPaintDevice;

namespace varnello {

// The chart's fonts on the windowing system: Arial (or its metric twin Liberation Sans) at
// fixed pixel sizes, the title larger. Measures text as a device would draw it; without a
// device, as the screen would.
class QtChartFonts : public TextMeasure {
  public:
    explicit QtChartFonts(QPaintDevice* device = nullptr);
    const QFont& font(ChartFont which) const;
    int textWidth(ChartFont font, const std::string& text) const override;
    int lineHeight(ChartFont font) const override;
    int ascent(ChartFont font) const;

  private:
    QPaintDevice* device_;
    QFont fonts_[4];
};

// What the surface's device keeps: pixels (a window, a picture, a printer page) or vector
// paths and text, of an SVG picture (whose generator writes a circle as one element) or of a
// PDF picture (whose writer's shortest path is a round dot).
enum class SurfaceRendering { Raster, Svg, Pdf };

// Draws the chart with a QPainter on any paint device: a widget, a 24-bit QImage, a printer
// page, an SVG or PDF picture. Chart pixels are multiplied by `scale` (a printer page); text is
// measured with the same fonts the surface draws with, on a vector picture with the screen's
// measures, so that it is laid out as the pixels are. Lines include both end pixels and, when
// wider than one pixel, grow to the right of vertical lines and below horizontal ones. On a
// vector picture dotted and dashed lines are pen patterns and circles are circles (SVG) or two
// round dots, the outline's and the fill's (PDF), points in one cell of `coveringDpi` (600
// for a picture) drawn once (coveringGrid).
class QtDrawingSurface : public DrawingSurface {
  public:
    explicit QtDrawingSurface(QPainter& painter, double scale = 1.0,
                              SurfaceRendering rendering = SurfaceRendering::Raster,
                              double coveringDpi = 600);
    ~QtDrawingSurface() override;
    QtDrawingSurface(const QtDrawingSurface&) = delete;
    QtDrawingSurface& operator=(const QtDrawingSurface&) = delete;

    void fillRect(const PixelRect& rect, Rgb colour) override;
    void drawLine(int x1, int y1, int x2, int y2, Rgb colour, int width, LineStyle style) override;
    void drawCircle(double x, double y, double radius, Rgb fill, Rgb outline,
                    int outlineWidth) override;
    void drawText(int x, int y, ChartFont font, Rgb colour, const std::string& text) override;
    // The application palette's button colour; RGB(240, 240, 240) without an application.
    Rgb buttonFace() const override;
    // While the painter only moves (a window, a picture): circles are opaque sprites.
    bool circlesAtWholePixels() const override;
    double coveringGrid() const override;
    int textWidth(ChartFont font, const std::string& text) const override;
    int lineHeight(ChartFont font) const override;

  private:
    void usePen(const QPen& pen);
    void useBrush(const QBrush& brush);
    // A filled rectangle; on a vector picture a rectangle path without a pen.
    void fill(const QRect& rect, const QColor& colour);
    // A circle of whole-pixel radius as a small picture: the pixels whose centres lie within
    // the radius plus half a pixel; made once per look and reused for every point drawn with
    // it, also when the points of several series take turns.
    const QImage& circleSprite(int radius, Rgb fill, Rgb outline, int outlineWidth);

    struct Sprite {
        int radius;
        Rgb fill;
        Rgb outline;
        int outlineWidth;
        QImage image;
    };

    QPainter& painter_;
    SurfaceRendering rendering_;
    double coveringDpi_;
    QtChartFonts fonts_;
    std::vector<Sprite> sprites_;
    std::size_t lastSprite_ = 0;
};

}  // namespace varnello
