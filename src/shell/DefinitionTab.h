#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace varnello {

class DataModule;
class LookupComboBox;
class MessageBoxes;
class TableGrid;
class TableNavigator;

// The contents of the Definition tab: the column definitions in a grid with their navigator
// and save button, and the instrument lookup box whose choice the next import uses.
class DefinitionTab : public QFrame {
    Q_OBJECT
  public:
    DefinitionTab(DataModule& dataModule, MessageBoxes& messages, QWidget* parent);

    // "Save Spreadsheet column definitions": writes the column definitions to their file.
    void onSaveLogDetailsClicked();
    // The instrument chosen in the lookup box.
    LookupComboBox& instrumentChoice() const { return *lookup_; }

  private:
    DataModule& dataModule_;
    MessageBoxes& messages_;
    LookupComboBox* lookup_ = nullptr;
    TableNavigator* navigator_ = nullptr;
    QPushButton* save_ = nullptr;
    TableGrid* grid_ = nullptr;
};

}  // namespace varnello
