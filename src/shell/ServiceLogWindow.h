#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace varnello {

class DataModule;
class LookupComboBox;
class MessageBoxes;
class TableGrid;
class TableNavigator;

// The service log window (View, Service Log): the service events in a grid with their
// navigator, the instrument lookup box and the button that saves the log. A window of its
// own beside the main window, which owns it.
//
// Choosing an instrument in the lookup box writes its MachineID into the event being edited
// or inserted; while no event is being edited it makes the instrument's first event current.
class ServiceLogWindow : public QWidget {
    Q_OBJECT
  public:
    ServiceLogWindow(DataModule& dataModule, MessageBoxes& messages, QWidget* parent);

    // "Save to file": writes the service log to its file.
    void onSaveToFileClicked();
    // The instrument lookup box.
    LookupComboBox& instrumentChoice() const { return *lookup_; }

  signals:
    // "Save to file" wrote the service log to its file.
    void savedToFile();

  protected:
    // Text typed into the grid reaches the table before the window closes; when it does not
    // convert, the window stays open with the editor.
    void closeEvent(QCloseEvent* event) override;

  private:
    void onInstrumentChosen();

    DataModule& dataModule_;
    MessageBoxes& messages_;
    QLabel* caption_ = nullptr;
    LookupComboBox* lookup_ = nullptr;
    TableNavigator* navigator_ = nullptr;
    QPushButton* save_ = nullptr;
    TableGrid* grid_ = nullptr;
};

}  // namespace varnello
