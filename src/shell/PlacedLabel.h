#pragma once

#include <QLabel>

namespace varnello {

// A label placed at a pixel position in its parent, sized to its text.
inline QLabel* placedLabel(QWidget* parent, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->move(left, top);
    label->adjustSize();
    return label;
}

}  // namespace varnello
