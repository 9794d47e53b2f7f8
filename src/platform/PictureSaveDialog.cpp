#include "platform/PictureSaveDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/MessageBoxes.h"
#include "platform/TableText.h"

namespace varnello {

namespace {

constexpr int kPreviewWidth = 160;
constexpr int kPreviewHeight = 120;

// A picture file shrunk to fit the preview, with its size in pixels below it.
class PicturePreview : public QWidget {
  public:
    explicit PicturePreview(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("PicturePreview"));
        picture_ = new QLabel(this);
        picture_->setObjectName(QStringLiteral("PreviewPicture"));
        picture_->setFixedSize(kPreviewWidth, kPreviewHeight);
        picture_->setAlignment(Qt::AlignCenter);
        picture_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        size_ = new QLabel(this);
        size_->setObjectName(QStringLiteral("PreviewSize"));
        size_->setAlignment(Qt::AlignCenter);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(size_);
        layout->addWidget(picture_);
        layout->addStretch(1);
    }

    void showPicture(const QString& path) {
        picture_->clear();
        size_->clear();
        QImageReader reader(path);
        const QSize size = reader.size();
        if (!QFileInfo(path).isFile() || !size.isValid()) return;
        reader.setScaledSize(size.scaled(kPreviewWidth, kPreviewHeight, Qt::KeepAspectRatio)
                                 .expandedTo(QSize(1, 1)));
        const QImage image = reader.read();
        if (image.isNull()) return;
        picture_->setPixmap(QPixmap::fromImage(image));
        size_->setText(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()));
    }

  private:
    QLabel* picture_;
    QLabel* size_;
};

}  // namespace

// Qt's non-native save dialog, which asks before it overwrites; this one asks as well before
// it creates a file that is not there yet.
class QtPictureSaveDialog::Dialog : public QFileDialog {
  public:
    Dialog(MessageBoxes& messages, QWidget* parent) : QFileDialog(parent), messages_(messages) {
        setObjectName(QStringLiteral("SavePictureDialog1"));
        setOption(QFileDialog::DontUseNativeDialog);
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        setNameFilter(QStringLiteral("JPEG Image File (*.jpg)"));
        setDefaultSuffix(QStringLiteral("JPG"));
        setSizeGripEnabled(true);
        preview_ = new PicturePreview(this);
        if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
            grid->addWidget(preview_, 1, grid->columnCount(), 1, 1);
        }
        connect(this, &QFileDialog::currentChanged, preview_, &PicturePreview::showPicture);
    }

    void preview(const QString& path) { preview_->showPicture(path); }

    void accept() override {
        const QStringList files = selectedFiles();
        if (files.size() == 1) {
            const QFileInfo file(files.front());
            if (!file.exists() &&
                !messages_.show(MessageKind::Confirm, QStringLiteral("Confirm"),
                                QStringLiteral("%1 does not exist.\nDo you want to create it?")
                                    .arg(file.fileName()))) {
                return;
            }
        }
        QFileDialog::accept();
    }

  private:
    MessageBoxes& messages_;
    PicturePreview* preview_;
};

QtPictureSaveDialog::QtPictureSaveDialog(MessageBoxes& messages, QWidget* parent)
    : dialog_(new Dialog(messages, parent)) {}

QtPictureSaveDialog::~QtPictureSaveDialog() {
    delete dialog_.data();
}

QFileDialog& QtPictureSaveDialog::dialog() const {
    return *dialog_;
}

std::optional<std::string> QtPictureSaveDialog::choose(const std::string& folder) {
    dialog_->setDirectory(fromCoreText(folder));
    const QString name = QFileInfo(fromCoreText(fileName_)).fileName();
    dialog_->selectFile(name);
    // The proposed file is in the name box, not the list's current item: preview it too.
    dialog_->preview(dialog_->directory().filePath(name));
    if (dialog_->exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog_->selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    fileName_ = toCoreText(files.front());
    return fileName_;
}

}  // namespace varnello
