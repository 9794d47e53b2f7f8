#include "platform/WorkbookFileDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QStringList>
#include <memory>

#include "platform/TableText.h"

namespace varnello {

namespace {
const QString kExcel95Name = QStringLiteral("Excel 5 and 7/95");
const QString kExcel97Filter = QStringLiteral("Excel 97/Excel 8 (*.XLS)");
const QString kExcel95Filter = kExcel95Name + QStringLiteral(" (*.XLS)");
// The kind of a workbook is read from its content; these entries only list the files.
const QString kXlsxFilter = QStringLiteral("Excel workbook (*.XLSX)");
const QString kCsvFilter = QStringLiteral("CSV text (*.CSV *.TXT)");
}  // namespace

// The entry may come with its pattern or, as the dialog shows it, without.
int16_t workbookFileType(const QString& selectedFilter) {
    return selectedFilter == kExcel95Filter || selectedFilter == kExcel95Name ? 4 : 11;
}

QFileDialog* createWorkbookOpenDialog(QWidget* parent, const std::string& startFolder) {
    auto* dialog = new QFileDialog(parent);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // The entries show their names alone; the pattern stays behind them for the file list.
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setDefaultSuffix(QStringLiteral("XLS"));
    // Workbooks are named .xls as often as .XLS (and .csv as .CSV): the filter ignores letter
    // case.
    dialog->setFilter(dialog->filter() & ~QDir::CaseSensitive);
    dialog->setNameFilters({kExcel97Filter, kExcel95Filter, kXlsxFilter, kCsvFilter});
    dialog->selectNameFilter(kExcel97Filter);
    dialog->setDirectory(fromCoreText(startFolder));
    dialog->selectFile(QString());
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
        buttons->addButton(QDialogButtonBox::Help);
    }
    return dialog;
}

std::optional<WorkbookChoice> QtWorkbookFileDialog::choose(QWidget* parent,
                                                           const std::string& startFolder) {
    const std::unique_ptr<QFileDialog> dialog(createWorkbookOpenDialog(parent, startFolder));
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    WorkbookChoice choice;
    choice.file = std::filesystem::path(toCoreText(dialog->selectedFiles().front()));
    choice.fileType = workbookFileType(dialog->selectedNameFilter());
    return choice;
}

}  // namespace varnello
