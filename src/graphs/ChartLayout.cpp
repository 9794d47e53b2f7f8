#include "graphs/ChartLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "common/DateTimeValue.h"
#include "common/RegionalDates.h"
#include "common/RegionalNumbers.h"

namespace varnello {
namespace {

constexpr double kMicrosecond = 1.0 / 86'400'000'000.0;  // in days
constexpr double kSecond = 1.0 / 86'400.0;
constexpr double kMinute = 60 * kSecond;
constexpr double kHour = 60 * kMinute;
constexpr double kSmallestValueStep = 1e-12;
constexpr int kMaxLabelSteps = 10'000;
constexpr int kPixelsPerLabel = 10;  // at most one label per this many pixels of axis, plus one
constexpr double kEndOfCalendar = 2'958'466;  // 1 January 10000
constexpr int kTitleGap = 4;                  // below the title and above the axis title
constexpr int kLegendGap = 8;                 // between the plot and the legend
constexpr Rgb kLegendBlack{0, 0, 0};

// clang-format off
constexpr std::array<double, 27> kDateSteps = {
    kMicrosecond, 1000 * kMicrosecond,
    kSecond, 5 * kSecond, 10 * kSecond, 15 * kSecond, 30 * kSecond,
    kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
    kHour, 2 * kHour, 6 * kHour, 12 * kHour,
    1, 2, 3, 7, 15, 30, 60, 90, 120, 182, 365};
// clang-format on

// Limits far apart on both sides of zero (-1e308 and 1e308) are finite while their difference
// overflows; such an axis takes its step for half its extent and half its label limit, and
// counts its steps in halves.
bool extentOverflows(double minimum, double maximum) {
    return std::isfinite(minimum) && std::isfinite(maximum) && std::isinf(maximum - minimum);
}

double stepsWithin(double minimum, double maximum, double step) {
    if (extentOverflows(minimum, maximum)) return (maximum / 2 - minimum / 2) / step * 2;
    return (maximum - minimum) / step;
}

double axisStep(double minimum, double maximum, double limit,
                const std::function<double(double, double)>& stepFor) {
    if (extentOverflows(minimum, maximum)) return stepFor(maximum / 2 - minimum / 2, limit / 2);
    const double extent = maximum - minimum;
    return std::isfinite(extent) ? stepFor(extent, limit) : 0;
}

int percentOf(int value, int percent) {
    return (value * percent + 50) / 100;
}

// The smallest number 1, 2 or 5 times a power of ten that is greater than value (> 0).
double next125(double value) {
    for (double exponent = std::floor(std::log10(value)) - 1;; exponent += 1) {
        const double power = std::pow(10.0, exponent);
        for (double factor : {1.0, 2.0, 5.0}) {
            if (factor * power > value) return factor * power;
        }
    }
}

double nextDateStep(double step) {
    if (step >= 365) return step * 2;
    if (step >= kSecond) {
        for (double entry : kDateSteps) {
            if (entry > step) return entry;
        }
    }
    return next125(step);
}

// M: how many labels of size W fit along L pixels with a 10 % separation; infinite for W = 0.
double labelLimit(int length, int labelSize) {
    const double room = labelSize + roundHalfEven(labelSize * 10.0 / 100.0);
    if (room <= 0) return std::numeric_limits<double>::infinity();
    return roundHalfEven(length / room);
}

int clampToInt(double value) {
    if (!(value < std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

double dateStep(double range, double limit) {
    if (limit < 1) return kMicrosecond;
    double step = kMicrosecond;
    if (range / step > 1'000'000) step = range / 1'000'000;
    while (roundHalfEven(range / step) > limit) {
        step = nextDateStep(step);
    }
    return std::max(step, kMicrosecond);
}

double valueStep(double range, double limit, std::size_t pointCount) {
    if (limit < 1) return kSmallestValueStep;
    double step = range == 0 ? 1 : std::fabs(range) / (limit + 1);
    if (range >= 1 && static_cast<double>(pointCount) <= limit) step = std::max(step, 1.0);
    if (!(step > 0)) step = kSmallestValueStep;
    while (roundHalfEven(range / step) > limit && step <= range) {
        step = next125(step);
    }
    return std::max(step, kSmallestValueStep);
}

std::string dateAxisText(double value, double range, const RegionalFormats& formats) {
    if (!(value >= 0) || value >= kEndOfCalendar) return {};
    const CivilDateTime t = civilFromMilliseconds(toMilliseconds(value));
    if (range > 1) return dateText(t.date, formats.shortDate);
    return timeText(t.hour, t.minute, t.second, formats.shortTime);
}

// The smallest and largest of the values the axis shows, null points and values that cannot
// be placed (infinite or not a number) left out.
std::optional<std::pair<double, double>> extent(const std::vector<ChartPoint>& points,
                                                double ChartPoint::*value) {
    std::optional<std::pair<double, double>> result;
    for (const ChartPoint& point : points) {
        if (point.isNull) continue;
        const double v = point.*value;
        if (!std::isfinite(v)) continue;
        if (!result) {
            result.emplace(v, v);
        } else {
            result->first = std::min(result->first, v);
            result->second = std::max(result->second, v);
        }
    }
    return result;
}

// Fills minimum and maximum: the fixed range, or the points' extent widened so the outermost
// point centres stay kAutoRangeInset pixels inside the axis ends. False when an automatic
// axis has no points to fit.
bool fitRange(AxisLayout& axis, const AxisRange& range, const std::vector<ChartPoint>& points,
              double ChartPoint::*value) {
    if (!range.automatic) {
        axis.minimum = range.minimum;
        axis.maximum = range.maximum;
        return true;
    }
    const auto found = extent(points, value);
    if (!found) {
        axis.minimum = axis.maximum = 0;
        return false;
    }
    axis.minimum = found->first;
    axis.maximum = found->second;
    const int inner = axis.length - 2 * kAutoRangeInset;
    if (axis.maximum > axis.minimum && inner > 0) {
        // In halves where the extent overflows; the widened limits stay finite.
        const double extent = axis.maximum - axis.minimum;
        const double perPixel =
            std::isfinite(extent) ? extent / inner : axis.maximum / inner - axis.minimum / inner;
        constexpr double kLargest = std::numeric_limits<double>::max();
        axis.minimum = std::max(axis.minimum - kAutoRangeInset * perPixel, -kLargest);
        axis.maximum = std::min(axis.maximum + kAutoRangeInset * perPixel, kLargest);
    }
    return true;
}

// Sets an axis's length and pixel ends, fits its range (see fitRange) and maps it.
bool startAxis(AxisLayout& axis, int startPixel, int endPixel, const AxisRange& range,
               const std::vector<ChartPoint>& points, double ChartPoint::*value) {
    axis.length = std::abs(endPixel - startPixel);
    axis.mapping = {0, 0, static_cast<double>(startPixel), static_cast<double>(endPixel)};
    const bool fitted = fitRange(axis, range, points, value);
    axis.mapping.minimum = axis.minimum;
    axis.mapping.maximum = axis.maximum;
    return fitted;
}

// Labels at the whole multiples of the step within the range, from the largest down; one
// label when the range is a single value; none at kMaxLabelSteps steps or more, nor when they
// would be more than one per kPixelsPerLabel pixels of axis, plus one (a label size of 0, as
// empty date texts give, lets the step rule choose a step far too fine for the axis).
void placeLabels(AxisLayout& axis, const std::function<std::string(double)>& text) {
    const double lo = axis.minimum;
    const double hi = axis.maximum;
    if (!std::isfinite(lo) || !std::isfinite(hi) || hi < lo) return;
    auto add = [&](double value) {
        axis.labels.push_back(
            {value, text(value), static_cast<int>(std::lround(axis.mapping.toPixel(value)))});
    };
    if (hi == lo) {
        add(lo);
        return;
    }
    if (!(axis.step > 0) || stepsWithin(lo, hi, axis.step) >= kMaxLabelSteps) return;
    double k = std::floor(hi / axis.step);
    if (k * axis.step > hi) k -= 1;
    if ((k + 1) * axis.step <= hi) k += 1;
    // Counted down from the first label rather than through k - 1, which stands still once
    // k is beyond 2^53; a step finer than the values' precision gives no repeated label.
    const double first = k * axis.step;
    for (int i = 0; i <= kMaxLabelSteps + 2; ++i) {
        // In halves where the distance from the first label overflows (ranges near the
        // largest double on both sides of zero).
        const double back = i * axis.step;
        const double value =
            std::isinf(back) ? (first / 2 - i * (axis.step / 2)) * 2 : first - back;
        if (value < lo) break;
        if (value > hi) continue;  // k rounded up where the step is below the precision
        if (axis.labels.empty() || value < axis.labels.back().value) add(value);
    }
    const size_t mostLabels = static_cast<size_t>(axis.length / kPixelsPerLabel) + 1;
    if (axis.labels.size() > mostLabels) axis.labels.clear();
}

int textWidth(const TextMeasure& measure, ChartFont font, const std::string& text) {
    return std::max(measure.textWidth(font, text), 0);
}

}  // namespace

std::vector<LegendRow> legendRows(const PointChart& chart) {
    std::vector<LegendRow> rows;
    rows.reserve(chart.legend().size() + 4);
    for (const LegendEntry& entry : chart.legend())
        rows.push_back({LegendSymbol::Circle, entry.colour, entry.title});
    const std::vector<ChartPoint>& points = chart.points();
    if (std::any_of(points.begin(), points.end(),
                    [](const ChartPoint& p) { return p.outlier && !p.isNull; }))
        rows.push_back({LegendSymbol::Cross, kLegendBlack, kOutlierTitle});
    if (!chart.markers().empty())
        rows.push_back({LegendSymbol::DashedLine, kLegendBlack, kStepTitle});
    const auto beyond = [&](PointLimit limit) {
        return std::any_of(points.begin(), points.end(),
                           [limit](const ChartPoint& p) { return p.limit == limit && !p.isNull; });
    };
    if (beyond(PointLimit::BeyondWarning))
        rows.push_back({LegendSymbol::Circle, kWarningColour, kBeyondWarningTitle});
    if (beyond(PointLimit::BeyondAction))
        rows.push_back({LegendSymbol::Circle, kActionColour, kBeyondActionTitle});
    return rows;
}

int legendSymbolWidth(const std::vector<LegendRow>& rows) {
    const bool line = std::any_of(rows.begin(), rows.end(), [](const LegendRow& row) {
        return row.symbol == LegendSymbol::DashedLine;
    });
    return line ? kStepSymbolLength : 2 * kPointRadius + 1;
}

double roundHalfEven(double value) {
    const double nearest = std::round(value);
    if (std::fabs(value - std::trunc(value)) == 0.5) return 2 * std::round(value / 2);
    return nearest;
}

ChartLayout computeLayout(const PointChart& chart, int width, int height,
                          const RegionalFormats& formats, const TextMeasure& measure) {
    ChartLayout layout;
    layout.width = std::max(width, 0);
    layout.height = std::max(height, 0);
    const int marginX = percentOf(layout.width, 3);
    const int marginY = percentOf(layout.height, 4);
    const std::vector<ChartPoint>& points = chart.points();

    // Vertical: title, plot, bottom labels, axis title.
    const int titleLineHeight = measure.lineHeight(ChartFont::Title);
    const int titleHeight = static_cast<int>(chart.titleLines().size()) * titleLineHeight;
    const int labelHeight = measure.lineHeight(ChartFont::AxisLabel);
    const int axisTitleHeight = measure.lineHeight(ChartFont::AxisTitle);
    PixelRect& plot = layout.plot;
    plot.top = marginY + titleHeight + (titleHeight > 0 ? kTitleGap : 0);
    plot.bottom = layout.height - marginY - axisTitleHeight - kTitleGap - labelHeight -
                  kAxisLabelGap - kTickLength - kAxisLineWidth;
    plot.bottom = std::max(plot.bottom, plot.top);

    // The left axis first: its labels' width decides where the plot begins.
    AxisLayout& left = layout.left;
    const bool leftFitted =
        startAxis(left, plot.bottom, plot.top, chart.range(AxisId::Left), points, &ChartPoint::y);
    left.labelSize = labelHeight;
    const double leftLimit = labelLimit(left.length, left.labelSize);
    left.labelLimit = clampToInt(leftLimit);
    left.step = axisStep(left.minimum, left.maximum, leftLimit, [&](double range, double limit) {
        return valueStep(range, limit, points.size());
    });
    if (leftFitted) {
        placeLabels(left,
                    [&](double v) { return patternFloatText(v, chart.valuePattern(), formats); });
    }
    int leftLabelWidth = 0;
    for (const AxisLabel& label : left.labels) {
        leftLabelWidth =
            std::max(leftLabelWidth, textWidth(measure, ChartFont::AxisLabel, label.text));
    }

    // The legend at the right: a row for each series and for outliers and steps, each a
    // symbol and a title, centred on the plot's height.
    const std::vector<LegendRow> rows = legendRows(chart);
    int titleWidth = 0;
    for (const LegendRow& row : rows)
        titleWidth = std::max(titleWidth, textWidth(measure, ChartFont::Legend, row.title));
    const int legendWidth =
        2 * kLegendPadding + legendSymbolWidth(rows) + kLegendSymbolGap + titleWidth;
    const int rowHeight = std::max(measure.lineHeight(ChartFont::Legend), 2 * kPointRadius + 1);
    const int legendHeight = 2 * kLegendPadding + static_cast<int>(rows.size()) * rowHeight;
    layout.legend.right = layout.width - marginX;
    layout.legend.left = layout.legend.right - legendWidth;
    layout.legend.top = plot.top + (plot.height() - legendHeight) / 2;
    layout.legend.bottom = layout.legend.top + legendHeight;

    plot.left = marginX + leftLabelWidth + kAxisLabelGap + kTickLength + kAxisLineWidth;
    plot.right = std::max(layout.legend.left - kLegendGap, plot.left);
    left.band = {marginX, plot.top, plot.left, plot.bottom};

    // The bottom axis.
    AxisLayout& bottom = layout.bottom;
    const bool bottomFitted = startAxis(bottom, plot.left, plot.right, chart.range(AxisId::Bottom),
                                        points, &ChartPoint::x);
    // The largest double where the extent overflows: a range of dates only either way.
    const double bottomRange = extentOverflows(bottom.minimum, bottom.maximum)
                                   ? std::numeric_limits<double>::max()
                                   : bottom.maximum - bottom.minimum;
    if (bottomFitted && std::isfinite(bottomRange)) {
        auto text = [&](double v) { return dateAxisText(v, bottomRange, formats); };
        bottom.labelSize = std::max(
            {textWidth(measure, ChartFont::AxisLabel, text(bottom.minimum)),
             textWidth(measure, ChartFont::AxisLabel, text(bottom.maximum)),
             textWidth(measure, ChartFont::AxisLabel, text(bottom.minimum + bottomRange / 2))});
        const double bottomLimit = labelLimit(bottom.length, bottom.labelSize);
        bottom.labelLimit = clampToInt(bottomLimit);
        bottom.step = axisStep(bottom.minimum, bottom.maximum, bottomLimit, dateStep);
        placeLabels(bottom, text);
    }
    bottom.band = {plot.left, plot.bottom, plot.right,
                   plot.bottom + kAxisLineWidth + kTickLength + kAxisLabelGap + labelHeight};

    const int axisTitleWidth = textWidth(measure, ChartFont::AxisTitle, kBottomAxisTitle);
    layout.bottomTitle.left = plot.left + (plot.width() - axisTitleWidth) / 2;
    layout.bottomTitle.right = layout.bottomTitle.left + axisTitleWidth;
    layout.bottomTitle.top = bottom.band.bottom + kTitleGap;
    layout.bottomTitle.bottom = layout.bottomTitle.top + axisTitleHeight;

    // The title, centred above the plot.
    int titleLineWidth = 0;
    for (const std::string& line : chart.titleLines()) {
        titleLineWidth = std::max(titleLineWidth, textWidth(measure, ChartFont::Title, line));
    }
    layout.title.left = plot.left + (plot.width() - titleLineWidth) / 2;
    layout.title.right = layout.title.left + titleLineWidth;
    layout.title.top = marginY;
    layout.title.bottom = marginY + titleHeight;
    return layout;
}

}  // namespace varnello
