#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "graphs/DrawingSurface.h"

namespace varnello {

// A 24-bit RGB picture in memory that the chart can draw on without a windowing system. It
// draws plain pixels (no smoothing) and writes text with a small built-in 5 x 7 font, so that
// the same drawing always gives the same bytes.
class RasterSurface : public DrawingSurface {
  public:
    // A picture of width x height pixels filled with the button face.
    RasterSurface(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    Rgb pixel(int x, int y) const;
    // Rows top to bottom, three bytes (red, green, blue) a pixel.
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    // The picture as a binary PPM (P6) file.
    void writePpm(std::ostream& out) const;

    void fillRect(const PixelRect& rect, Rgb colour) override;
    void drawLine(int x1, int y1, int x2, int y2, Rgb colour, int width, LineStyle style) override;
    void drawCircle(double x, double y, double radius, Rgb fill, Rgb outline,
                    int outlineWidth) override;
    void drawText(int x, int y, ChartFont font, Rgb colour, const std::string& text) override;
    Rgb buttonFace() const override { return kButtonFace; }
    int textWidth(ChartFont font, const std::string& text) const override;
    int lineHeight(ChartFont font) const override;

    static constexpr Rgb kButtonFace{240, 240, 240};

  private:
    void plot(int x, int y, Rgb colour);

    int width_;
    int height_;
    std::vector<uint8_t> pixels_;
};

}  // namespace varnello
