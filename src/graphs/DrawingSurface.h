#pragma once

#include <cstdint>
#include <string>

#include "graphs/ChartTypes.h"

namespace varnello {

struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    bool operator==(const Rgb&) const = default;
};

// Dotted: every other pixel; Dashed: dashes of kDashLength pixels with kDashGap between.
enum class LineStyle { Solid, Dotted, Dashed };
inline constexpr int kDashLength = 4;
inline constexpr int kDashGap = 2;

// What the chart draws on: a window, an off-screen picture or a printer page. Coordinates are
// pixels of the chart's own layout; a surface may scale them (a printer page). It measures
// text with the fonts it draws with.
class DrawingSurface : public TextMeasure {
  public:
    virtual void fillRect(const PixelRect& rect, Rgb colour) = 0;
    virtual void drawLine(int x1, int y1, int x2, int y2, Rgb colour, int width,
                          LineStyle style) = 0;
    // A circle inscribed in the box from (x - radius, y - radius) to (x + radius, y + radius).
    virtual void drawCircle(double x, double y, double radius, Rgb fill, Rgb outline,
                            int outlineWidth) = 0;
    // Text with its top-left corner at (x, y).
    virtual void drawText(int x, int y, ChartFont font, Rgb colour, const std::string& text) = 0;
    // The system's button-face colour, the chart's background.
    virtual Rgb buttonFace() const = 0;
    // True when every circle of a whole-pixel radius is drawn as the same opaque pixels
    // around its centre rounded to a whole pixel, so that a circle drawn later at the same
    // rounded centre covers an earlier one whole.
    virtual bool circlesAtWholePixels() const { return false; }
    // The cells per chart pixel (each way) within which a circle drawn later covers an
    // earlier one of the same radius for the eye, so that only the later is drawn: 1 where
    // circles are drawn at whole pixels, the device pixels of 600 dpi on a vector picture
    // (whose chart pixels are 96 to the inch); 0 where none is left out.
    virtual double coveringGrid() const { return circlesAtWholePixels() ? 1 : 0; }
};

}  // namespace varnello
