#include "graphs/RasterSurface.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace varnello {

namespace {

// 5 x 7 glyphs, one byte per column, bit 0 the top row. Lower-case letters use the capitals;
// characters without a glyph are drawn as a hollow box.
struct Glyph {
    char character;
    std::array<uint8_t, 5> columns;
};

constexpr Glyph kGlyphs[] = {
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00}}, {'$', {0x24, 0x2A, 0x7F, 0x2A, 0x12}},
    {'+', {0x08, 0x08, 0x3E, 0x08, 0x08}}, {',', {0x00, 0x50, 0x30, 0x00, 0x00}},
    {'-', {0x08, 0x08, 0x08, 0x08, 0x08}}, {'.', {0x00, 0x60, 0x60, 0x00, 0x00}},
    {'/', {0x20, 0x10, 0x08, 0x04, 0x02}}, {'0', {0x3E, 0x51, 0x49, 0x45, 0x3E}},
    {'1', {0x00, 0x42, 0x7F, 0x40, 0x00}}, {'2', {0x42, 0x61, 0x51, 0x49, 0x46}},
    {'3', {0x21, 0x41, 0x45, 0x4B, 0x31}}, {'4', {0x18, 0x14, 0x12, 0x7F, 0x10}},
    {'5', {0x27, 0x45, 0x45, 0x45, 0x39}}, {'6', {0x3C, 0x4A, 0x49, 0x49, 0x30}},
    {'7', {0x01, 0x71, 0x09, 0x05, 0x03}}, {'8', {0x36, 0x49, 0x49, 0x49, 0x36}},
    {'9', {0x06, 0x49, 0x49, 0x29, 0x1E}}, {':', {0x00, 0x36, 0x36, 0x00, 0x00}},
    {'=', {0x14, 0x14, 0x14, 0x14, 0x14}}, {'A', {0x7E, 0x11, 0x11, 0x11, 0x7E}},
    {'B', {0x7F, 0x49, 0x49, 0x49, 0x36}}, {'C', {0x3E, 0x41, 0x41, 0x41, 0x22}},
    {'D', {0x7F, 0x41, 0x41, 0x22, 0x1C}}, {'E', {0x7F, 0x49, 0x49, 0x49, 0x41}},
    {'F', {0x7F, 0x09, 0x09, 0x01, 0x01}}, {'G', {0x3E, 0x41, 0x41, 0x51, 0x32}},
    {'H', {0x7F, 0x08, 0x08, 0x08, 0x7F}}, {'I', {0x00, 0x41, 0x7F, 0x41, 0x00}},
    {'J', {0x20, 0x40, 0x41, 0x3F, 0x01}}, {'K', {0x7F, 0x08, 0x14, 0x22, 0x41}},
    {'L', {0x7F, 0x40, 0x40, 0x40, 0x40}}, {'M', {0x7F, 0x02, 0x04, 0x02, 0x7F}},
    {'N', {0x7F, 0x04, 0x08, 0x10, 0x7F}}, {'O', {0x3E, 0x41, 0x41, 0x41, 0x3E}},
    {'P', {0x7F, 0x09, 0x09, 0x09, 0x06}}, {'Q', {0x3E, 0x41, 0x51, 0x21, 0x5E}},
    {'R', {0x7F, 0x09, 0x19, 0x29, 0x46}}, {'S', {0x46, 0x49, 0x49, 0x49, 0x31}},
    {'T', {0x01, 0x01, 0x7F, 0x01, 0x01}}, {'U', {0x3F, 0x40, 0x40, 0x40, 0x3F}},
    {'V', {0x1F, 0x20, 0x40, 0x20, 0x1F}}, {'W', {0x7F, 0x20, 0x18, 0x20, 0x7F}},
    {'X', {0x63, 0x14, 0x08, 0x14, 0x63}}, {'Y', {0x03, 0x04, 0x78, 0x04, 0x03}},
    {'Z', {0x61, 0x51, 0x49, 0x45, 0x43}},
};

constexpr std::array<uint8_t, 5> kMissingGlyph{0x7F, 0x41, 0x41, 0x41, 0x7F};
constexpr int kGlyphAdvance = 6;  // five columns and a blank one
constexpr int kGlyphLineHeight = 9;

const std::array<uint8_t, 5>& glyphOf(unsigned char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    for (const Glyph& glyph : kGlyphs) {
        if (static_cast<unsigned char>(glyph.character) == c) return glyph.columns;
    }
    return kMissingGlyph;
}

int scaleOf(ChartFont font) {
    return font == ChartFont::Title ? 2 : 1;
}

// Characters of UTF-8 text: continuation bytes do not start a character.
template <typename Visit>
void forEachCharacter(const std::string& text, Visit visit) {
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) visit(c < 0x80 ? c : static_cast<unsigned char>(0));
    }
}

}  // namespace

RasterSurface::RasterSurface(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3) {
    fillRect({0, 0, width_, height_}, kButtonFace);
}

Rgb RasterSurface::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width_) + x) * 3;
    return {pixels_[at], pixels_[at + 1], pixels_[at + 2]};
}

void RasterSurface::plot(int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width_) + x) * 3;
    pixels_[at] = colour.red;
    pixels_[at + 1] = colour.green;
    pixels_[at + 2] = colour.blue;
}

void RasterSurface::writePpm(std::ostream& out) const {
    out << "P6\n" << width_ << ' ' << height_ << "\n255\n";
    out.write(reinterpret_cast<const char*>(pixels_.data()),
              static_cast<std::streamsize>(pixels_.size()));
}

void RasterSurface::fillRect(const PixelRect& rect, Rgb colour) {
    const int left = std::max(rect.left, 0);
    const int right = std::min(rect.right, width_);
    const int top = std::max(rect.top, 0);
    const int bottom = std::min(rect.bottom, height_);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            plot(x, y, colour);
}

// Bresenham's line with both end pixels; a wider line repeats it to the right (steep lines)
// or downwards (flat lines). A dotted line sets every other pixel.
void RasterSurface::drawLine(int x1, int y1, int x2, int y2, Rgb colour, int width,
                             LineStyle style) {
    const int dx = std::abs(x2 - x1);
    const int dy = -std::abs(y2 - y1);
    const bool steep = -dy > dx;
    const int sx = x1 < x2 ? 1 : -1;
    const int sy = y1 < y2 ? 1 : -1;
    int error = dx + dy;
    int x = x1;
    int y = y1;
    for (int step = 0;; ++step) {
        if (style == LineStyle::Solid || step % 2 == 0) {
            for (int w = 0; w < std::max(width, 1); ++w)
                plot(steep ? x + w : x, steep ? y : y + w, colour);
        }
        if (x == x2 && y == y2) break;
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += sx;
        }
        if (twice <= dx) {
            error += dx;
            y += sy;
        }
    }
}

// Pixels whose centres lie within the circle are filled; those within outlineWidth of its
// edge take the outline colour.
void RasterSurface::drawCircle(double x, double y, double radius, Rgb fill, Rgb outline,
                               int outlineWidth) {
    const int left = static_cast<int>(std::floor(x - radius));
    const int right = static_cast<int>(std::ceil(x + radius));
    const int top = static_cast<int>(std::floor(y - radius));
    const int bottom = static_cast<int>(std::ceil(y + radius));
    const double outer = (radius + 0.5) * (radius + 0.5);
    const double innerRadius = radius + 0.5 - outlineWidth;
    const double inner = innerRadius > 0 ? innerRadius * innerRadius : 0;
    for (int py = std::max(top, 0); py <= std::min(bottom, height_ - 1); ++py) {
        for (int px = std::max(left, 0); px <= std::min(right, width_ - 1); ++px) {
            const double ddx = px - x;
            const double ddy = py - y;
            const double d = ddx * ddx + ddy * ddy;
            if (d > outer) continue;
            plot(px, py, d >= inner ? outline : fill);
        }
    }
}

void RasterSurface::drawText(int x, int y, ChartFont font, Rgb colour, const std::string& text) {
    const int scale = scaleOf(font);
    int left = x;
    forEachCharacter(text, [&](unsigned char c) {
        const std::array<uint8_t, 5>& columns = glyphOf(c);
        for (int column = 0; column < 5; ++column) {
            for (int row = 0; row < 7; ++row) {
                if ((columns[column] >> row & 1) == 0) continue;
                fillRect({left + column * scale, y + row * scale, left + (column + 1) * scale,
                          y + (row + 1) * scale},
                         colour);
            }
        }
        left += kGlyphAdvance * scale;
    });
}

int RasterSurface::textWidth(ChartFont font, const std::string& text) const {
    int count = 0;
    forEachCharacter(text, [&](unsigned char) { ++count; });
    return count == 0 ? 0 : (count * kGlyphAdvance - 1) * scaleOf(font);
}

int RasterSurface::lineHeight(ChartFont font) const {
    return kGlyphLineHeight * scaleOf(font);
}

}  // namespace varnello
