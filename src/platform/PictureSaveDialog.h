#pragma once

#include <QPointer>
#include <optional>
#include <string>

#include "platform/ChartPictures.h"

class QFileDialog;
class QWidget;

namespace varnello {

class MessageBoxes;

// The picture save dialog of Export Graph; tests put a fake in its place.
class PictureSaveDialog {
  public:
    virtual ~PictureSaveDialog() = default;
    // Shows the dialog modally, opening in `folder`; the chosen file, or nothing when the
    // operator cancels.
    virtual std::optional<std::string> choose(const std::string& folder) = 0;
    // The kind of picture the last chosen file's filter names; a typed extension that names a
    // kind wins over it (see pictureKindOfName).
    virtual PictureKind chosenKind() const { return PictureKind::Jpeg; }
};

// Qt's own save dialog for pictures: the JPEG filter first and chosen, with the default suffix
// "JPG", then PNG, SVG and PDF, each with its own suffix (choosing one also changes the
// extension of a proposed name that names a kind); "Chart.jpg" proposed until a file is chosen
// and then the file last chosen, a question before an existing file is overwritten and another
// before a new file is created, and a preview of the selected picture with its size in pixels
// beside the file list.
class QtPictureSaveDialog : public PictureSaveDialog {
  public:
    QtPictureSaveDialog(MessageBoxes& messages, QWidget* parent);
    ~QtPictureSaveDialog() override;
    QtPictureSaveDialog(const QtPictureSaveDialog&) = delete;
    QtPictureSaveDialog& operator=(const QtPictureSaveDialog&) = delete;

    std::optional<std::string> choose(const std::string& folder) override;
    PictureKind chosenKind() const override;

    // The file name the dialog proposes next.
    const std::string& fileName() const { return fileName_; }
    QFileDialog& dialog() const;

  private:
    class Dialog;
    QPointer<Dialog> dialog_;
    std::string fileName_ = "Chart.jpg";
};

}  // namespace varnello
