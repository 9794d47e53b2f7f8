#include "platform/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

namespace varnello {

bool QtMessageBoxes::show(MessageKind kind, const QString& caption, const QString& text) {
    QMessageBox box;
    box.setWindowTitle(caption);
    box.setText(text);
    switch (kind) {
        case MessageKind::Notice:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case MessageKind::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case MessageKind::Confirm:
            box.setIcon(QMessageBox::Question);
            break;
        case MessageKind::Error:
            box.setIcon(QMessageBox::Critical);
            break;
    }
    if (kind == MessageKind::Confirm) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    box.setDefaultButton(QMessageBox::Ok);
    box.adjustSize();
    if (const QScreen* screen = QApplication::primaryScreen()) {
        box.move(screen->geometry().center() - box.rect().center());
    }
    return box.exec() == QMessageBox::Ok;
}

}  // namespace varnello
