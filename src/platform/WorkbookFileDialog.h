#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

class QFileDialog;
class QString;
class QWidget;

namespace varnello {

// The workbook the operator chose and the kind the filter named: 4 for "Excel 5 and 7/95",
// else 11 (the .xlsx and CSV entries too; the kind is read from the file's content).
struct WorkbookChoice {
    std::filesystem::path file;
    int16_t fileType = 11;
};

// The open dialog of the sheet-import dialog; tests put a scripted one in its place.
class WorkbookFileDialog {
  public:
    virtual ~WorkbookFileDialog() = default;
    // Shows the dialog in a folder, with an empty file name; nothing when cancelled.
    virtual std::optional<WorkbookChoice> choose(QWidget* parent,
                                                 const std::string& startFolder) = 0;
};

// Qt's own file dialog, modal.
class QtWorkbookFileDialog : public WorkbookFileDialog {
  public:
    std::optional<WorkbookChoice> choose(QWidget* parent, const std::string& startFolder) override;
};

// The open dialog as QtWorkbookFileDialog shows it: existing .XLS files of either letter case
// under the two filter entries, starting in a folder, with a Help button.
QFileDialog* createWorkbookOpenDialog(QWidget* parent, const std::string& startFolder);

// The file type of a filter entry of that dialog; 11 for any entry it does not know.
int16_t workbookFileType(const QString& selectedFilter);

}  // namespace varnello
