#include "shell/MainWindow.h"

#include <QStatusBar>

namespace varnello {

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Gain history evaluation"));
    resize(800, 480);
    statusBar();
}

}  // namespace varnello
