#include "graphs/PrintPlacement.h"

#include <algorithm>

#include "common/Error.h"
#include "graphs/ChartLayout.h"

namespace varnello {

namespace {

constexpr int kLongSideMargin = 15;     // per cent on either end of the chart's longer side
constexpr double kLongSideShare = 0.7;  // of the page along the chart's longer side

// The margin on either side across the chart's longer side: half the page left over, in
// whole per cents with the remainder of the halving dropped.
int crossMargin(double alongPage, double acrossPage, double ratio) {
    const double percent =
        roundHalfEven(100 * (acrossPage - kLongSideShare * alongPage * ratio) / acrossPage);
    return std::max(static_cast<int>(percent) / 2, 0);
}

int pixelsOf(int pageSize, int percent) {
    return static_cast<int>(roundHalfEven(static_cast<double>(pageSize) * percent / 100));
}

}  // namespace

PrintPlacement placeChartOnPage(int chartWidth, int chartHeight, int pageWidth, int pageHeight,
                                double resolutionRatio) {
    if (chartWidth <= 0 || chartHeight <= 0 || pageWidth <= 0 || pageHeight <= 0 ||
        !(resolutionRatio > 0)) {
        throw Error(
            formatMessage("Cannot place a chart of %s on a page of %s",
                          {std::to_string(chartWidth) + " x " + std::to_string(chartHeight),
                           std::to_string(pageWidth) + " x " + std::to_string(pageHeight)}));
    }
    PrintPlacement placement;
    PrintMargins& m = placement.margins;
    if (chartWidth > chartHeight) {
        m.top = m.bottom = crossMargin(
            pageWidth, pageHeight, static_cast<double>(chartHeight) / chartWidth * resolutionRatio);
        m.left = m.right = kLongSideMargin;
    } else {
        m.left = m.right = crossMargin(
            pageHeight, pageWidth, static_cast<double>(chartWidth) / chartHeight * resolutionRatio);
        m.top = m.bottom = kLongSideMargin;
    }
    placement.rect = {pixelsOf(pageWidth, m.left), pixelsOf(pageHeight, m.top),
                      pageWidth - pixelsOf(pageWidth, m.right),
                      pageHeight - pixelsOf(pageHeight, m.bottom)};
    return placement;
}

}  // namespace varnello
