#pragma once

#include <QDialog>
#include <memory>

#include "common/RegionalFormats.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QToolButton;

namespace varnello {

class MessageBoxes;
class SheetView;
class Table;
class WorkbookControl;
class WorkbookFileDialog;
struct ImportSelection;
struct WorkbookChoice;
struct Settings;

// What the sheet-import dialog works on; everything outlives the dialog.
struct SheetImportContext {
    Settings& settings;          // DataImportPath, FromRowText and ToRowText
    ImportSelection& selection;  // what the dialog leaves for the row import
    Table& columnDefinitions;    // cdsLogDetails: its column numbers are recomputed by Open
    MessageBoxes& messages;      // notices, warnings and the default error box
    WorkbookFileDialog& fileDialog;
    WorkbookControl* control = nullptr;  // the control behind the sheet view; null: its own
    RegionalFormats regional;            // for the dates of CSV text in its own control
};

// The sheet-import dialog (fmSheetImport): the operator picks a workbook, looks at its
// sheets and states the rows to import. Shown modally; exec() gives Accepted only when OK
// accepted the rows. The caller places and sizes it.
class SheetImportDialog : public QDialog {
    Q_OBJECT
  public:
    explicit SheetImportDialog(SheetImportContext context, QWidget* parent = nullptr);
    ~SheetImportDialog() override;

    WorkbookControl& sheetControl() { return control_; }
    // Whether a workbook has been loaded since the dialog was last shown.
    bool workbookLoaded() const { return loaded_; }

    // The operations; the dialog's controls run them, and each shows its own errors.
    void openSheet();    // bbOpenSheetClick
    void findLastRow();  // sbFindLastRowClick
    void changeSheet();  // cbSheetNameChange
    void importRows();   // bbImportClick

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void createButtonBar();
    void createSelectionStrip();
    void showWorkbookControls(bool shown);
    void loadChosenWorkbook(const WorkbookChoice& choice);
    void fillSheetList();
    void findLastRowSteps();
    // The row limit of a 1-based sheet, made when missing; null for sheets below 1.
    int32_t* rowLimitOf(int32_t sheet);
    // ViewScale 70, active cell A1.
    void homeView();
    void onSheetTextEdited(const QString& text);

    SheetImportContext context_;
    std::unique_ptr<WorkbookControl> ownControl_;
    WorkbookControl& control_;
    bool loaded_ = false;
    bool fillingSheetList_ = false;

    QPushButton* bbCancel_ = nullptr;
    QPushButton* bbOpenSheet_ = nullptr;
    QPushButton* bbImport_ = nullptr;
    QWidget* sheetArea_ = nullptr;
    SheetView* sprdSheet_ = nullptr;
    QComboBox* cbSheetName_ = nullptr;
    QGroupBox* gbDefineRows_ = nullptr;
    QLineEdit* eFromRow_ = nullptr;
    QLineEdit* eToRow_ = nullptr;
    QToolButton* sbFindLastRow_ = nullptr;
    QStatusBar* sbSheet_ = nullptr;
};

}  // namespace varnello
