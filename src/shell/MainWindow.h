#pragma once

#include <QMainWindow>

namespace varnello {

// The main window Form1, captioned "Gain history evaluation".
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
};

}  // namespace varnello
