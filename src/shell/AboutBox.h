#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace varnello {

// The About box: product name, version, legal line and a short description.
class TAboutBox : public QDialog {
    Q_OBJECT
  public:
    explicit TAboutBox(QWidget* owner);

    QLabel* Version = nullptr;
    QPushButton* OKButton = nullptr;
};

// The decorative circuit-board picture of the About box, 240 by 180 pixels in 16 colours.
QImage circuitBoardPicture();

}  // namespace varnello
