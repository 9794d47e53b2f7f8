#pragma once

#include <string>

#include "graphs/ChartTypes.h"

namespace varnello::test {

// Every font: 6 pixels a character, 13 pixels a line.
class FixedTextMeasure : public TextMeasure {
  public:
    int textWidth(ChartFont, const std::string& text) const override {
        return 6 * static_cast<int>(text.size());
    }
    int lineHeight(ChartFont) const override { return 13; }
};

}  // namespace varnello::test
