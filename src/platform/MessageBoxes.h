#pragma once

#include <QString>

class QWidget;

namespace varnello {

// The kinds of message box: a plain notice (no icon), a warning, a confirmation (question
// icon, "OK" and "Cancel") and an error (stop icon).
enum class MessageKind { Notice, Warning, Confirm, Error };

// Shows modal message boxes, their text as plain text (never markup); tests put a recorder in
// its place.
class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    // Returns true when the operator answered OK.
    virtual bool show(MessageKind kind, const QString& caption, const QString& text) = 0;
};

// Real boxes, modal and centred on the screen.
class QtMessageBoxes : public MessageBoxes {
  public:
    bool show(MessageKind kind, const QString& caption, const QString& text) override;
};

}  // namespace varnello
