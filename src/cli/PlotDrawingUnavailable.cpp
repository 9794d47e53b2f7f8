#include "cli/PlotRender.h"
#include "common/Error.h"

namespace varnello::cli {

namespace {

// Every character (UTF-8 code point) a 6-pixel cell, every line 13 pixels.
class CellTextMeasure : public TextMeasure {
  public:
    int textWidth(ChartFont, const std::string& text) const override {
        int characters = 0;
        for (char c : text) {
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
        }
        return 6 * characters;
    }
    int lineHeight(ChartFont) const override { return 13; }
};

}  // namespace

// Built without Qt (VARNELLO_GUI off): the layout is measured in character cells, and the
// pictures, which need the windowing system's drawing, are not available.
std::unique_ptr<TextMeasure> plotTextMeasure() {
    return std::make_unique<CellTextMeasure>();
}

void writePlotPicture(const PlotRequest&) {
    throw Error("This varnello-cli was built without the chart drawing");
}

void writePlotOut(const PlotRequest&) {
    throw Error("This varnello-cli was built without the chart drawing");
}

void writeReportFile(DriftReportRequest, const std::string&) {
    throw Error("This varnello-cli was built without the chart drawing");
}

}  // namespace varnello::cli
