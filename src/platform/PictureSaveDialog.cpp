/*
 * Provides the picture save dialog: a non-native QFileDialog with the four picture filters and a
 * preview panel. Choosing a filter sets the default suffix and, through followFilter, rewrites a
 * typed extension that names another kind. accept asks before creating a new file, and the dialog
 * itself asks before overwriting. QtPictureSaveDialog keeps the last chosen file so the next
 * choose proposes it, and it maps the selected filter back to a PictureKind.
 */
#include "platform/PictureSaveDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "platform/MessageBoxes.h"
#include "platform/TableText.h"

namespace varnello {

namespace {

// The filters in the order the dialog lists them, with the kind and default suffix of each.
struct PictureFilter {
    const char* filter;
    PictureKind kind;
    const char* suffix;
};
// The first entry is the default, both for the dialog's initial filter and for filterNamed.
constexpr PictureFilter kFilters[] = {
    {"JPEG Image File (*.jpg)", PictureKind::Jpeg, "JPG"},
    {"PNG Image File (*.png)", PictureKind::Png, "png"},
    {"SVG Drawing (*.svg)", PictureKind::Svg, "svg"},
    {"PDF Document (*.pdf)", PictureKind::Pdf, "pdf"},
};

const PictureFilter& filterNamed(const QString& name) {
    for (const PictureFilter& f : kFilters)
        if (name == QLatin1String(f.filter)) return f;
    // A name not in the list falls back to JPEG.
    return kFilters[0];
}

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
        // Cleared first, so a folder or an unreadable file leaves the preview blank.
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
        // The label shows the file's own size, not the preview's.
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
        QStringList filters;
        for (const PictureFilter& f : kFilters)
            filters << QLatin1String(f.filter);
        setNameFilters(filters);
        // The filter list and the suffix start on JPEG, matching kFilters[0].
        selectNameFilter(filters.front());
        setDefaultSuffix(QStringLiteral("JPG"));
        connect(this, &QFileDialog::filterSelected, this, &Dialog::followFilter);
        setSizeGripEnabled(true);
        preview_ = new PicturePreview(this);
        if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
            // The non-native dialog lays out in a grid; the preview takes a new column at row 1,
            // beside the file list.
            grid->addWidget(preview_, 1, grid->columnCount(), 1, 1);
        }
        connect(this, &QFileDialog::currentChanged, preview_, &PicturePreview::showPicture);
    }

    void preview(const QString& path) { preview_->showPicture(path); }

    // The filter's suffix becomes the default, and a typed name whose extension names another
    // kind takes the filter's extension.
    void followFilter(const QString& name) {
        const PictureFilter& chosen = filterNamed(name);
        setDefaultSuffix(QLatin1String(chosen.suffix));
        auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (edit == nullptr) return;
        const QString typed = edit->text();
        const std::optional<PictureKind> kind = pictureKindOfName(toCoreText(typed));
        if (!kind || *kind == chosen.kind) return;
        const QString base = typed.left(typed.lastIndexOf(QLatin1Char('.')));
        // Typing "chart.png" and then choosing the JPEG filter gives "chart.jpg". The stored
        // suffix "JPG" is lowercased here.
        edit->setText(base + QLatin1Char('.') + QString::fromLatin1(chosen.suffix).toLower());
    }

    void accept() override {
        const QStringList files = selectedFiles();
        // The question is asked only for a single selected file. When the operator declines, the
        // dialog stays open.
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
    // QPointer is null if the parent already destroyed the dialog, and then this delete does
    // nothing.
    delete dialog_.data();
}

QFileDialog& QtPictureSaveDialog::dialog() const {
    return *dialog_;
}

PictureKind QtPictureSaveDialog::chosenKind() const {
    return filterNamed(dialog_->selectedNameFilter()).kind;
}

std::optional<std::string> QtPictureSaveDialog::choose(const std::string& folder) {
    dialog_->setDirectory(fromCoreText(folder));
    const QString name = QFileInfo(fromCoreText(fileName_)).fileName();
    // Only the file name is passed, because the folder was set just above.
    dialog_->selectFile(name);
    // The proposed file is in the name box, not the list's current item: preview it too.
    dialog_->preview(dialog_->directory().filePath(name));
    if (dialog_->exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog_->selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    // Remembered so the next choose proposes this file.
    fileName_ = toCoreText(files.front());
    return fileName_;
}

}  // namespace varnello
