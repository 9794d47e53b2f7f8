#include "cli/PlotRender.h"
#include "common/Error.h"

namespace varnello::cli {

// Built without Qt (VARNELLO_GUI off): the JPEG export needs the windowing system's drawing.
void writePlotJpeg(const PlotRequest&) {
    throw Error("This varnello-cli was built without the JPEG export");
}

}  // namespace varnello::cli
