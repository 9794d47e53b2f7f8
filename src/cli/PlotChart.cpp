#include "cli/PlotRender.h"
#include "common/Error.h"

namespace varnello::cli {

// The point chart model and its layout are not part of this build yet.
LaidOutPlot layOutPlot(const PlotRequest&, const TextMeasure&) {
    throw Error("The point chart is not available in this build");
}

}  // namespace varnello::cli
