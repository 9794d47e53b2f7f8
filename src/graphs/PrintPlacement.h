#pragma once

#include "graphs/ChartTypes.h"

namespace varnello {

// Margins of a printed chart in per cent of the page.
struct PrintMargins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const PrintMargins&) const = default;
};

// Where a chart goes on a printer page: its margins and the rectangle in printer pixels.
struct PrintPlacement {
    PrintMargins margins;
    PixelRect rect;
};

// Places a chart of chartWidth x chartHeight screen pixels on a page of pageWidth x
// pageHeight printer pixels whose horizontal resolution is `resolutionRatio` times its
// vertical one. The chart fills 70 % of the page along its longer side (15 % margins on
// either side) and is centred across it, its proportions kept up to the margins' rounding to
// whole per cents. A margin that would come out negative (a nearly square chart on a page
// not wide enough for it) is 0, so the chart never leaves the page. Fails when the chart or
// the page has no size.
PrintPlacement placeChartOnPage(int chartWidth, int chartHeight, int pageWidth, int pageHeight,
                                double resolutionRatio);

}  // namespace varnello
