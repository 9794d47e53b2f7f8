#pragma once

#include <QWidget>

class QPushButton;

namespace varnello {

class DataModule;
class MessageBoxes;
class TableGrid;
class TableNavigator;

// The contents of the Gain Data tab: the gain readings in a grid with their navigator, the
// instruments in a second grid, and the button that saves both tables.
class GainDataTab : public QWidget {
    Q_OBJECT
  public:
    GainDataTab(DataModule& dataModule, MessageBoxes& messages, QWidget* parent);

    // "Save to file": writes the gain table, then the instrument table; a failure on the gain
    // table leaves the instrument table unwritten.
    void onSaveToFileClicked();

  signals:
    // Both tables were written.
    void savedToFile();

  private:
    DataModule& dataModule_;
    MessageBoxes& messages_;
    TableNavigator* navigator_ = nullptr;
    TableGrid* gainGrid_ = nullptr;
    QPushButton* save_ = nullptr;
    TableGrid* instrumentGrid_ = nullptr;
};

}  // namespace varnello
