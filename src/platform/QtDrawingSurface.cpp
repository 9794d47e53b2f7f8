#include "platform/QtDrawingSurface.h"

#include <QBrush>
#include <QColor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPolygon>
#include <QRectF>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/TableText.h"

namespace varnello {

namespace {

QColor toQColor(Rgb colour) {
    return QColor(colour.red, colour.green, colour.blue);
}

QFont chartFont(int pixelSize, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

size_t indexOf(ChartFont font) {
    return static_cast<size_t>(font);
}

}  // namespace

QtChartFonts::QtChartFonts(QPaintDevice* device)
    : device_(device),
      fonts_{chartFont(16, true), chartFont(11, false), chartFont(12, false),
             chartFont(11, false)} {
    static_assert(static_cast<int>(ChartFont::Title) == 0 &&
                  static_cast<int>(ChartFont::Legend) == 3);
}

const QFont& QtChartFonts::font(ChartFont which) const {
    return fonts_[indexOf(which)];
}

int QtChartFonts::textWidth(ChartFont which, const std::string& text) const {
    const QFontMetrics metrics =
        device_ ? QFontMetrics(font(which), device_) : QFontMetrics(font(which));
    return metrics.horizontalAdvance(fromCoreText(text));
}

int QtChartFonts::lineHeight(ChartFont which) const {
    const QFontMetrics metrics =
        device_ ? QFontMetrics(font(which), device_) : QFontMetrics(font(which));
    return metrics.height();
}

int QtChartFonts::ascent(ChartFont which) const {
    const QFontMetrics metrics =
        device_ ? QFontMetrics(font(which), device_) : QFontMetrics(font(which));
    return metrics.ascent();
}

QtDrawingSurface::QtDrawingSurface(QPainter& painter, double scale, SurfaceRendering rendering,
                                   double coveringDpi)
    : painter_(painter),
      rendering_(rendering),
      coveringDpi_(coveringDpi),
      fonts_(rendering == SurfaceRendering::Raster ? painter.device() : nullptr) {
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing, false);
    // One text direction for the window, the picture and the page, whatever the device's own:
    // texts read left to right, as the grids show them.
    painter_.setLayoutDirection(Qt::LeftToRight);
    if (scale != 1.0) painter_.scale(scale, scale);
}

// A vector picture starts a new group at every change of the painter's state: the state is
// changed only where it differs, so that a run of points of one look shares one group.
void QtDrawingSurface::usePen(const QPen& pen) {
    if (painter_.pen() != pen) painter_.setPen(pen);
}

void QtDrawingSurface::useBrush(const QBrush& brush) {
    if (painter_.brush() != brush) painter_.setBrush(brush);
}

void QtDrawingSurface::fill(const QRect& rect, const QColor& colour) {
    if (rendering_ == SurfaceRendering::Raster) {
        painter_.fillRect(rect, colour);
        return;
    }
    usePen(Qt::NoPen);
    useBrush(colour);
    painter_.drawRect(rect);
}

QtDrawingSurface::~QtDrawingSurface() {
    painter_.restore();
}

void QtDrawingSurface::fillRect(const PixelRect& rect, Rgb colour) {
    fill(QRect(rect.left, rect.top, rect.width(), rect.height()), toQColor(colour));
}

void QtDrawingSurface::drawLine(int x1, int y1, int x2, int y2, Rgb colour, int width,
                                LineStyle style) {
    width = std::max(width, 1);
    const QColor colourQ = toQColor(colour);
    const bool vertical = x1 == x2;
    const bool horizontal = y1 == y2;
    if (style != LineStyle::Solid && (vertical || horizontal) &&
        rendering_ != SurfaceRendering::Raster) {
        // The same pattern as a pen's dashes (in units of its width) along the pixels' middle.
        const int on = style == LineStyle::Dotted ? 1 : kDashLength;
        const int off = style == LineStyle::Dotted ? 1 : kDashGap;
        QPen pen(colourQ, width, Qt::CustomDashLine, Qt::FlatCap);
        pen.setDashPattern({double(on) / width, double(off) / width});
        usePen(pen);
        const double across = width / 2.0;
        const int sx = x2 >= x1 ? 1 : -1;
        const int sy = y2 >= y1 ? 1 : -1;
        if (vertical)
            painter_.drawLine(QPointF(x1 + across, y1 + (sy > 0 ? 0 : 1)),
                              QPointF(x1 + across, y2 + (sy > 0 ? 1 : 0)));
        else
            painter_.drawLine(QPointF(x1 + (sx > 0 ? 0 : 1), y1 + across),
                              QPointF(x2 + (sx > 0 ? 1 : 0), y1 + across));
        return;
    }
    if (style != LineStyle::Solid && (vertical || horizontal)) {
        // The pattern counted in pixels from the first end, as a cosmetic pen pattern would
        // not promise: every other pixel, or dashes and gaps.
        const int on = style == LineStyle::Dotted ? 1 : kDashLength;
        const int period = style == LineStyle::Dotted ? 2 : kDashLength + kDashGap;
        QPolygon dots;
        const int length = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
        const int sx = x2 > x1 ? 1 : (x2 < x1 ? -1 : 0);
        const int sy = y2 > y1 ? 1 : (y2 < y1 ? -1 : 0);
        for (int step = 0; step <= length; ++step) {
            if (step % period >= on) continue;
            for (int w = 0; w < width; ++w)
                dots << QPoint(x1 + sx * step + (vertical ? w : 0),
                               y1 + sy * step + (vertical ? 0 : w));
        }
        painter_.setPen(QPen(colourQ, 0));
        painter_.drawPoints(dots);
        return;
    }
    if (vertical || horizontal) {
        const int left = std::min(x1, x2);
        const int top = std::min(y1, y2);
        const int w = vertical ? width : std::abs(x2 - x1) + 1;
        const int h = vertical ? std::abs(y2 - y1) + 1 : width;
        fill(QRect(left, top, w, h), colourQ);
        return;
    }
    QPen pen(colourQ, width);
    if (style == LineStyle::Dotted) pen.setStyle(Qt::DotLine);
    if (style == LineStyle::Dashed) pen.setDashPattern({double(kDashLength), double(kDashGap)});
    painter_.setPen(pen);
    painter_.drawLine(QPointF(x1 + 0.5, y1 + 0.5), QPointF(x2 + 0.5, y2 + 0.5));
}

// Ten series colours and an outlier's look or two; more is not expected, but stays bounded.
constexpr std::size_t kMostSprites = 64;

const QImage& QtDrawingSurface::circleSprite(int radius, Rgb fill, Rgb outline, int outlineWidth) {
    const auto same = [&](const Sprite& s) {
        return s.radius == radius && s.fill == fill && s.outline == outline &&
               s.outlineWidth == outlineWidth;
    };
    if (lastSprite_ < sprites_.size() && same(sprites_[lastSprite_]))
        return sprites_[lastSprite_].image;
    for (lastSprite_ = 0; lastSprite_ < sprites_.size(); ++lastSprite_)
        if (same(sprites_[lastSprite_])) return sprites_[lastSprite_].image;
    const int size = 2 * radius + 1;
    QImage sprite(size, size, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(Qt::transparent);
    const double outer = (radius + 0.5) * (radius + 0.5);
    const double innerRadius = radius + 0.5 - outlineWidth;
    const double inner = innerRadius > 0 ? innerRadius * innerRadius : 0;
    const QRgb fillRgb = qRgb(fill.red, fill.green, fill.blue);
    const QRgb outlineRgb = qRgb(outline.red, outline.green, outline.blue);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double d = double(x - radius) * (x - radius) + double(y - radius) * (y - radius);
            if (d <= outer) sprite.setPixel(x, y, d >= inner ? outlineRgb : fillRgb);
        }
    }
    if (sprites_.size() >= kMostSprites) sprites_.clear();
    sprites_.push_back({radius, fill, outline, outlineWidth, std::move(sprite)});
    lastSprite_ = sprites_.size() - 1;
    return sprites_.back().image;
}

bool QtDrawingSurface::circlesAtWholePixels() const {
    return rendering_ == SurfaceRendering::Raster &&
           painter_.transform().type() <= QTransform::TxTranslate &&
           painter_.compositionMode() == QPainter::CompositionMode_SourceOver;
}

double QtDrawingSurface::coveringGrid() const {
    if (rendering_ != SurfaceRendering::Raster) return coveringDpi_ / 96.0;
    return DrawingSurface::coveringGrid();
}

void QtDrawingSurface::drawCircle(double x, double y, double radius, Rgb fill, Rgb outline,
                                  int outlineWidth) {
    if (rendering_ == SurfaceRendering::Svg) {
        // The disc the picture's circle covers: the pixels whose centres lie within the radius
        // plus half a pixel, the outline the outermost outlineWidth of it.
        const double middle = radius + 0.5 - outlineWidth / 2.0;
        usePen(QPen(toQColor(outline), outlineWidth));
        useBrush(toQColor(fill));
        painter_.drawEllipse(QPointF(x + 0.5, y + 0.5), middle, middle);
        return;
    }
    if (rendering_ == SurfaceRendering::Pdf) {
        // The same disc as two round dots, the outline's and the fill's over it.
        const QPointF centre(x + 0.5, y + 0.5);
        const double outer = 2 * radius + 1;
        usePen(QPen(toQColor(outline), outer, Qt::SolidLine, Qt::RoundCap));
        painter_.drawPoint(centre);
        if (outer > 2 * outlineWidth) {
            usePen(QPen(toQColor(fill), outer - 2 * outlineWidth, Qt::SolidLine, Qt::RoundCap));
            painter_.drawPoint(centre);
        }
        return;
    }
    // On an unscaled device the circle is a ready-made picture at the nearest whole pixel,
    // which costs a fraction of painting an ellipse; scaled pages get a true ellipse.
    const int whole = static_cast<int>(radius);
    if (painter_.transform().type() <= QTransform::TxTranslate && whole == radius && whole <= 32) {
        const QImage& sprite = circleSprite(whole, fill, outline, outlineWidth);
        painter_.drawImage(static_cast<int>(std::lround(x)) - whole,
                           static_cast<int>(std::lround(y)) - whole, sprite);
        return;
    }
    painter_.setPen(QPen(toQColor(outline), outlineWidth));
    painter_.setBrush(toQColor(fill));
    // Pixel (x, y) covers x..x+1, so the circle's centre is the middle of that pixel.
    painter_.drawEllipse(QRectF(x - radius + 0.5, y - radius + 0.5, 2 * radius, 2 * radius));
}

void QtDrawingSurface::drawText(int x, int y, ChartFont font, Rgb colour, const std::string& text) {
    if (painter_.font() != fonts_.font(font)) painter_.setFont(fonts_.font(font));
    usePen(QPen(toQColor(colour)));
    painter_.drawText(QPoint(x, y + fonts_.ascent(font)), fromCoreText(text));
}

Rgb QtDrawingSurface::buttonFace() const {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return {240, 240, 240};
    const QColor c = QGuiApplication::palette().color(QPalette::Button);
    return {static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
            static_cast<uint8_t>(c.blue())};
}

int QtDrawingSurface::textWidth(ChartFont font, const std::string& text) const {
    return fonts_.textWidth(font, text);
}

int QtDrawingSurface::lineHeight(ChartFont font) const {
    return fonts_.lineHeight(font);
}

}  // namespace varnello
