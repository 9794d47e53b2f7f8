#pragma once

#include <QMainWindow>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/RegionalFormats.h"
#include "import/GainMerge.h"
#include "import/ImportSelection.h"
#include "profile/MachinePaths.h"
#include "shell/ServiceLogWindow.h"

class QAction;
class QGroupBox;
class QLabel;
class QTabWidget;

namespace varnello {

namespace lab {
class LabConnection;
}
class MessageBoxes;
class TableFiles;
class WorkbookControl;
class PointChart;
class ChartArea;
class DataModule;
class DefinitionTab;
class GainDataTab;
class GraphPanel;
class PrivateProfile;
class PictureSaveDialog;
class ReportSaveDialog;
class PagePrinter;
class WorkbookFileDialog;
class LabSession;
class LabSynchroniser;
class RecordStore;
struct Settings;

// What the main window needs from the program around it.
struct ShellContext {
    MachinePaths paths;
    std::string programFileName;  // "Varnello.bin"; gives the settings file's name
    MessageBoxes* messages = nullptr;
    Settings* settings = nullptr;      // the persisted settings, owned by the program
    TableFiles* tableFiles = nullptr;  // reads, writes and loads the table files
    RegionalFormats regionalFormats;   // the operator's separators, short date and long time
};

// The main window (object name Form1): four tabs, the status bar and the menu. Its show
// sequence reads the settings and the table files; its close sequence writes the column
// definitions and the settings.
class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainWindow(ShellContext context);
    ~MainWindow() override;

    // Binds the views to the tables once the data module exists; null removes the views.
    void bindDataModule(DataModule* dataModule);
    // The contents of the Definition and Gain Data tabs while a data module is bound.
    DefinitionTab* definitionContents() const { return definitionContents_; }
    GainDataTab* gainDataContents() const { return gainDataContents_; }

    // The show sequence; runs once, when the window is first shown.
    void runShowSequence();
    // The close sequence; false when it failed and the window must stay open.
    bool runCloseSequence();
    // File, Exit: writes the settings, then asks the window to close.
    void onExitTriggered();
    // Help, About: shows the About box modally; it is destroyed when it closes.
    void onAboutTriggered();
    // File, Import Data: the sheet-import dialog, then the gain table filled from the rows
    // chosen in it. A failed import leaves the gain table as it was.
    void onImportTriggered();
    // File, Add Data: as Import Data, with the dialog's remembered choices, but the rows are
    // merged into the gain table (mergeGainRows); a notice then gives the counts. A failed
    // merge leaves the gain table as it was and shows the error as Import Data does. With a
    // lab database configured the rows are merged into the lab in one transaction, the lab's
    // records of the instrument then into the gain table, and the notice gives the lab's
    // counts.
    void onAddDataTriggered();
    // File, Get Lab History: the lab's instruments and gain records (of the instrument chosen
    // on the Graphs tab, else all) merged into the local tables, lab values winning, with a
    // summary. A failure leaves the local tables as they were.
    void onGetLabHistoryTriggered();
    // File, Synchronise: the gain table's changes sent to the lab and the lab's received, now.
    void onSynchroniseTriggered();
    // File, Lab Database: the connection string of the lab; OK stores it in the settings file.
    void onLabDatabaseTriggered();
    // The window's access to the lab database; tests answer its password prompt.
    LabSession& labSession() { return *lab_; }
    // Keeps the gain table and the lab in step.
    LabSynchroniser& labSynchroniser() { return *synchroniser_; }
    // File, Export Graph: the picture dialog, then the chart as a picture of the kind the file
    // name or the chosen filter names (JPEG, PNG, SVG or PDF) at its size.
    void onExportGraphTriggered();
    // File, Drift Report: the report dialog, then the drift report (see
    // DriftStrip::reportRequest) as a PDF file on the paper of the region; the dialog opens in
    // the folder last chosen, at first that of the pictures.
    void onDriftReportTriggered();
    // File, Print Graph: the chart on a landscape page of the default printer.
    void onPrintGraphTriggered();
    // View, Drift Analysis: shows or hides the drift strip under the chart.
    void onDriftToggled(bool shown);
    // View, Service Log: opens the service log window, or brings it to the front when open.
    void onServiceLogTriggered();
    // The service log window while it is open, else null.
    ServiceLogWindow* serviceLogWindow() const { return serviceLog_; }

    // The picture dialog SavePictureDialog1, kept for the window's life; tests replace it.
    void setPictureSaveDialog(std::unique_ptr<PictureSaveDialog> dialog);
    PictureSaveDialog& pictureSaveDialog() { return *savePictureDialog_; }
    // The open dialog of the sheet-import dialog; tests replace it.
    void setReportSaveDialog(std::unique_ptr<ReportSaveDialog> dialog);
    void setWorkbookFileDialog(std::unique_ptr<WorkbookFileDialog> dialog);
    // What the last sheet-import dialog chose; kept for the whole run.
    const ImportSelection& importSelection() const { return importSelection_; }
    // Where Print Graph gets its printer from (the default printer); tests replace it.
    void setPrinterSource(std::function<std::unique_ptr<PagePrinter>()> source);

    // The text of status panel 1 to 4.
    QString statusPanelText(int panel) const;
    // The source sheet on the Spreadsheets tab: the control the row import reads.
    WorkbookControl& sourceSheet() { return *sourceSheet_; }
    // The point chart of the Graphs tab.
    PointChart& pointChart() { return *chart_; }
    // The charts and the drift strip of the Graphs tab.
    ChartArea& chartArea() { return *chartArea_; }

    // Shows an error of a handler in the default error box.
    void showDefaultError(const std::exception& error);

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
    void fitChartToGraphsTab();
    bool runSheetImportDialog();
    void showImportedRows();
    RowImportRequest chosenRows() const;
    void importChosenRows();
    GainMergeCounts mergeChosenRows();
    std::optional<GainMergeCounts> mergeChosenRowsIntoLab();
    void updateLabActions();
    // Merges records of lab `labId` into the gain table, as records that are not sent back.
    GainMergeCounts mergeFromLab(const std::string& labId, const RecordStore& records);
    bool runLab(const QString& label, const std::function<void(lab::LabConnection&)>& task);
    void onPageChanged(int index);

    ShellContext context_;
    DataModule* dm_ = nullptr;
    bool shown_ = false;
    QRect requestedFrame_;  // an outer rectangle awaiting the frame's margins

    QTabWidget* pages_ = nullptr;
    int shownPage_ = 0;             // the tab in front, once its grids' text is stored
    bool returningToPage_ = false;  // a tab change refused is being undone
    QWidget* definitionTab_ = nullptr;
    QWidget* spreadsheetsTab_ = nullptr;
    QWidget* gainDataTab_ = nullptr;
    QWidget* graphsTab_ = nullptr;
    DefinitionTab* definitionContents_ = nullptr;
    GainDataTab* gainDataContents_ = nullptr;
    QWidget* graphPanel_ = nullptr;
    GraphPanel* graphContents_ = nullptr;
    QGroupBox* sourceSheetBox_ = nullptr;
    std::unique_ptr<WorkbookControl> sourceSheet_;
    std::unique_ptr<PointChart> chart_;
    ChartArea* chartArea_ = nullptr;
    QWidget* sourceSheetView_ = nullptr;
    QLabel* statusPanels_[4] = {};
    QAction* importAction_ = nullptr;
    QAction* addDataAction_ = nullptr;
    QAction* getLabHistoryAction_ = nullptr;
    QAction* labDatabaseAction_ = nullptr;
    QAction* synchroniseAction_ = nullptr;
    QLabel* labStatus_ = nullptr;
    QAction* exportGraphAction_ = nullptr;
    QAction* printGraphAction_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* driftAction_ = nullptr;
    QAction* driftReportAction_ = nullptr;
    QAction* serviceLogAction_ = nullptr;
    QPointer<ServiceLogWindow> serviceLog_;
    QAction* aboutAction_ = nullptr;
    std::unique_ptr<PictureSaveDialog> savePictureDialog_;
    std::unique_ptr<WorkbookFileDialog> workbookFileDialog_;
    std::unique_ptr<ReportSaveDialog> reportSaveDialog_;
    std::string reportFolder_;
    ImportSelection importSelection_;
    std::function<std::unique_ptr<PagePrinter>()> printerSource_;
    std::unique_ptr<LabSession> lab_;
    bool closeAfterLab_ = false;  // a close came while a lab operation ran
    LabSynchroniser* synchroniser_ = nullptr;
};

}  // namespace varnello
