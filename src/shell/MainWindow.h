#pragma once

#include <QMainWindow>
#include <exception>
#include <memory>
#include <string>

#include "platform/profile/MachinePaths.h"

class QAction;
class QGroupBox;
class QLabel;
class QTabWidget;

namespace varnello {

class MessageBoxes;
class TableFiles;
class WorkbookControl;
class TdmRaw;
class PrivateProfile;
struct TSharedSettings;

// What the main window needs from the program around it.
struct ShellContext {
    MachinePaths paths;
    std::string programFileName;  // "Varnello.bin"; gives the settings file's name
    MessageBoxes* messages = nullptr;
    TSharedSettings* settings = nullptr;
    TableFiles* tableFiles = nullptr;  // reads, writes and loads the table files
};

// The main window Form1: four tabs, the status bar and the menu. Its show sequence reads the
// settings and the table files; its close sequence writes the column definitions and the
// settings.
class TForm1 : public QMainWindow {
    Q_OBJECT
  public:
    explicit TForm1(ShellContext context);
    ~TForm1() override;

    // Binds the views to the tables once the data module exists.
    void bindDataModule(TdmRaw* dataModule);

    // The show sequence; runs once, when the window is first shown.
    void FormShow();
    // The close sequence; false when it failed and the window must stay open.
    bool FormClose();
    // File, Exit: writes the settings, then asks the window to close.
    void bbExitClick();
    // Help, About.
    void About1Click();

    QTabWidget* PageControl1 = nullptr;
    QWidget* tsDefine = nullptr;
    QWidget* tsSprdSheets = nullptr;
    QWidget* tsGainData = nullptr;
    QWidget* tsGraphs = nullptr;
    QGroupBox* gbSourceSheet = nullptr;
    // The source sheet on the Spreadsheets tab: the control the row import reads, and its view.
    std::unique_ptr<WorkbookControl> SprdSheetSource;
    QWidget* SprdSheetSourceView = nullptr;
    QLabel* sbPanels[4] = {};
    QAction* Open1 = nullptr;
    QAction* ExportGraph1 = nullptr;
    QAction* PrintGraph1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* About1 = nullptr;

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void createMenu();
    void createStatusBar();
    void createTabs();
    PrivateProfile settingsProfile() const;
    void placeWindow(int left, int top, int height, int width);
    void applyOuterRectangle();
    void seedInstruments();
    void showDefaultError(const std::exception& error);

    ShellContext context_;
    TdmRaw* dm_ = nullptr;
    bool shown_ = false;
    QRect requestedFrame_;  // an outer rectangle awaiting the frame's margins
};

}  // namespace varnello
