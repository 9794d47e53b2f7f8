/*
 * Builds the About dialog at a fixed 359 by 270 pixels, with every child placed at an absolute
 * position inside a sunken panel. The program icon is not loaded from a file but drawn in code by
 * circuitBoardPicture and scaled into its label. The version label starts empty, and setVersion
 * fills it in and resizes it after construction. The dialog centres itself on its owner's screen,
 * or on the primary screen when it has no owner.
 */
#include "shell/AboutBox.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "shell/PlacedLabel.h"

namespace varnello {

// Draws copper traces, chips with pins on their long edges, and round pads on a green board, then
// cuts the colours down through an indexed image.
QImage circuitBoardPicture() {
    QImage picture(240, 180, QImage::Format_RGB32);
    picture.fill(QColor(0, 96, 48));
    QPainter p(&picture);
    const QColor copper(192, 160, 64), chip(32, 32, 32), pin(192, 192, 192);
    p.setPen(QPen(copper, 3));
    // The tilt of each trace depends on y % 3: the traces start at y = 20, 48, 76, 104, 132 and
    // 160, which drop by 12, 0, 6, 12, 0 and 6 pixels across the width.
    for (int y = 20; y < 180; y += 28)
        p.drawLine(0, y, 240, y + (y % 3) * 6);
    for (int x = 30; x < 240; x += 46)
        p.drawLine(x, 0, x, 180);
    p.setPen(Qt::NoPen);
    // Pins are painted before the chip body. The rows of pins sit just outside the body, from top
    // - 5 to top and from bottom + 1 to bottom + 6, so the body does not cover them.
    for (const QRect& body :
         {QRect(40, 30, 60, 36), QRect(130, 90, 80, 44), QRect(20, 110, 44, 44)}) {
        p.setBrush(pin);
        for (int x = body.left() + 4; x < body.right(); x += 8) {
            p.drawRect(x, body.top() - 5, 3, 5);
            p.drawRect(x, body.bottom() + 1, 3, 5);
        }
        p.setBrush(chip);
        p.drawRect(body);
    }
    p.setBrush(copper);
    // The twelve pads step 19 pixels to the right, from x = 15 to x = 224, and cycle through y =
    // 170, 130, 90 and 50.
    for (int i = 0; i < 12; ++i)
        p.drawEllipse(QPoint(15 + i * 19, 170 - (i % 4) * 40), 4, 4);
    // The painter has to be ended before the image is converted, so that every stroke is in the
    // pixels that get converted.
    p.end();
    // The trip through an 8-bit indexed image with threshold dithering limits the palette.
    // Converting back to RGB32 gives an ordinary image that QPixmap::fromImage can take.
    return picture.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)
        .convertToFormat(QImage::Format_RGB32);
}

AboutBox::AboutBox(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(359, 270);
    // The dialog's font is inherited by every child that does not set its own font. The product
    // name, version and legal line override it with bold or italic copies.
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    setFont(font);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(8, 8, 341, 221);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(2);

    auto* icon = new QLabel(panel);
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    icon->setGeometry(8, 8, 181, 129);
    // The label scales the 240 by 180 picture down to its own 181 by 129 pixels.
    icon->setScaledContents(true);
    icon->setPixmap(QPixmap::fromImage(circuitBoardPicture()));

    QLabel* product = placedLabel(panel, QStringLiteral("Varnello"), 194, 18);
    product->setObjectName(QStringLiteral("ProductName"));
    QFont bold = font;
    bold.setBold(true);
    bold.setPixelSize(16);
    product->setFont(bold);
    // The label is resized after the bold 16-pixel font is set, so that it fits the larger text.
    product->adjustSize();

    QFont italic = font;
    italic.setItalic(true);
    version_ = placedLabel(panel, QString(), 194, 42);
    version_->setObjectName(QStringLiteral("Version"));
    version_->setFont(italic);
    // The version text is empty until setVersion is called. The minimum width keeps room for it,
    // because setVersion's adjustSize can only grow the label past 140 pixels.
    version_->setMinimumWidth(140);

    QLabel* legal = placedLabel(
        panel, QStringLiteral("Copyright \u00A9 2026 the Varnello developers."), 8, 146);
    legal->setFont(italic);
    legal->setFixedWidth(322);

    auto* comments = new QLabel(
        QStringLiteral("Offline calculations for the mass spectrometers, based on their gain log "
                       "files. Support: the laboratory's instrument support desk."),
        panel);
    comments->setObjectName(QStringLiteral("Comments"));
    comments->setGeometry(10, 172, 299, 42);
    comments->setWordWrap(true);
    comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("OKButton"));
    okButton->setGeometry(134, 238, 65, 26);
    // As the default button with focus, OK is what Enter presses, and it accepts the dialog.
    okButton->setDefault(true);
    okButton->setFocus();
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    // Either screen may be null, and then the dialog stays where it is.
    if (const QScreen* screen =
            owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen()) {
        // rect() is in the dialog's own coordinates, so subtracting its centre gives the top-left
        // corner. For example, on a 1920 by 1080 screen at the origin the centre is (959, 539),
        // the dialog's centre is (179, 134), and the dialog moves to (780, 405).
        move(screen->geometry().center() - rect().center());
    }
}

// adjustSize fits the label to the new text, but never below the minimum width set in the
// constructor.
void AboutBox::setVersion(const QString& text) {
    version_->setText(text);
    version_->adjustSize();
}

}  // namespace varnello
