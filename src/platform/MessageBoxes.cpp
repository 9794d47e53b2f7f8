#include "platform/MessageBoxes.h"

#include <QMessageBox>
#include <QScreen>
#include <QTimer>

namespace varnello {

bool QtMessageBoxes::show(MessageKind kind, const QString& caption, const QString& text) {
    QMessageBox box;
    box.setWindowTitle(caption);
    box.setTextFormat(Qt::PlainText);  // a message is never markup, whatever it holds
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
    // The box takes its final size when shown; centre it on the screen then.
    QTimer::singleShot(0, &box, [&box] {
        if (const QScreen* screen = box.screen()) {
            box.move(screen->geometry().center() - box.rect().center());
        }
    });
    return box.exec() == QMessageBox::Ok;
}

}  // namespace varnello
