#pragma once

#include <QDialog>

class QLabel;

namespace varnello {

// The About box: product name, version, legal line and a short description.
class AboutBox : public QDialog {
    Q_OBJECT
  public:
    explicit AboutBox(QWidget* owner);

    // The text of the version label.
    void setVersion(const QString& text);

  private:
    QLabel* version_ = nullptr;
};

// The decorative circuit-board picture of the About box, 240 by 180 pixels in 16 colours.
QImage circuitBoardPicture();

}  // namespace varnello
