#include <QApplication>

#include "shell/MainWindow.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnello"));
    QApplication::setApplicationDisplayName(QStringLiteral("Varnello"));
    varnello::TForm1 form1;
    form1.show();
    return QApplication::exec();
}
