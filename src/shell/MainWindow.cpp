/*
 * Builds the main window of the gain history program: the File, View and Help menus, four tabs,
 * the status bar and a LabSynchroniser, with each menu command wired to a handler. bindDataModule
 * puts the tab contents over a data module; the first show reads the settings, places the window,
 * loads the tables, binds the synchroniser and starts a background synchronisation, so the module
 * must be bound before that show for any table to load. Lab commands go through runLab or the
 * synchroniser, and a close asked for meanwhile is held in closeAfterLab_ and carried out by
 * CloseWhenAsked afterwards. Closing commits pending grid edits, writes the log details and
 * settings, then stops the synchroniser.
 */
#include "shell/MainWindow.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/Error.h"
#include "datastore/DataModule.h"
#include "datastore/packet/TableFiles.h"
#include "import/GainMerge.h"
#include "import/InstrumentMerge.h"
#include "import/RowImport.h"
#include "import/WorkbookControl.h"
#include "lab/LabGain.h"
#include "lab/LabSchema.h"
#include "platform/ChartPicture.h"
#include "platform/ChartPrinting.h"
#include "platform/DriftReport.h"
#include "platform/MessageBoxes.h"
#include "platform/PagePrinter.h"
#include "platform/PictureSaveDialog.h"
#include "platform/ReportSaveDialog.h"
#include "platform/SheetView.h"
#include "platform/TableText.h"
#include "platform/WorkbookFileDialog.h"
#include "profile/ControlLimitsSetting.h"
#include "profile/PrivateProfile.h"
#include "shell/AboutBox.h"
#include "shell/Application.h"
#include "shell/BusyCursor.h"
#include "shell/ChartArea.h"
#include "shell/ChartWidget.h"
#include "shell/DefinitionTab.h"
#include "shell/DriftStrip.h"
#include "shell/ErrorText.h"
#include "shell/GainDataTab.h"
#include "shell/GraphPanel.h"
#include "shell/LabDatabaseDialog.h"
#include "shell/LabSession.h"
#include "shell/LabSynchroniser.h"
#include "shell/LookupComboBox.h"
#include "shell/ServiceLogWindow.h"
#include "shell/Settings.h"
#include "shell/SheetImportDialog.h"
#include "shell/TableGrid.h"

namespace varnello {

namespace {

// A close that came while a lab operation ran is carried out once the operation has ended,
// however it ended.
struct CloseWhenAsked {
    QWidget* window;
    // A reference to the window's flag, read only when the guard is destroyed, so a close asked
    // for during the operation still counts.
    const bool& asked;
    ~CloseWhenAsked() {
        // Queued rather than called at once, so the close runs after the current command has
        // returned, when the lab operation is no longer running.
        if (asked) QTimer::singleShot(0, window, &QWidget::close);
    }
};

}  // namespace

namespace {
constexpr const char* kStatusHint =
    "Left-click and drag right/left to zoom in/out; Right-click and drag to pan";
constexpr const char* kProgramVersion = "1.0.0.0";
}  // namespace

// The sheet view listens to the control and the chart widget to the chart, so they go
// before what they listen to.
MainWindow::~MainWindow() {
    // chart_ and sourceSheet_ are members destroyed before the base class deletes its child
    // widgets, so these two children are deleted here explicitly to keep them from outliving what
    // they listen to.
    delete sourceSheetView_;
    delete chartArea_;
}

MainWindow::MainWindow(ShellContext context)
    : context_(std::move(context)), chart_(std::make_unique<PointChart>()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Gain history evaluation"));
    // The tabs place their elements in pixels; a font of 11 pixels fits their captions.
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    setFont(font);
    // The picture, report and workbook dialogs and the printer source are the real ones by
    // default; the set… methods below replace them.
    savePictureDialog_ = std::make_unique<QtPictureSaveDialog>(*context_.messages, this);
    reportSaveDialog_ = std::make_unique<QtReportSaveDialog>(this);
    printerSource_ = openDefaultPrinter;
    workbookFileDialog_ = std::make_unique<QtWorkbookFileDialog>();
    // The lab session has no connection yet; runShowSequence gives it the one stored in the
    // settings.
    lab_ = std::make_unique<LabSession>(this, *context_.messages);
    createMenu();
    createTabs();
    createStatusBar();
    // Created after createStatusBar, which makes labStatus_; before that call the label is null.
    // The window is its Qt parent, so it is deleted with the window.
    synchroniser_ = new LabSynchroniser(this, *lab_, *context_.messages, labStatus_);
    synchroniser_->setDecimalSeparator(context_.regionalFormats.decimalSeparator);
}

void MainWindow::createMenu() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    importAction_ = file->addAction(QStringLiteral("&Import Data"));
    addDataAction_ = file->addAction(QStringLiteral("&Add Data"));
    getLabHistoryAction_ = file->addAction(QStringLiteral("Get &Lab History"));
    synchroniseAction_ = file->addAction(QStringLiteral("&Synchronise"));
    labDatabaseAction_ = file->addAction(QStringLiteral("Lab &Database…"));
    file->addSeparator();
    exportGraphAction_ = file->addAction(QStringLiteral("&Export Graph"));
    driftReportAction_ = file->addAction(QStringLiteral("Drift &Report…"));
    driftReportAction_->setObjectName(QStringLiteral("DriftReport1"));
    connect(driftReportAction_, &QAction::triggered, this, &MainWindow::onDriftReportTriggered);
    file->addSeparator();
    printGraphAction_ = file->addAction(QStringLiteral("&Print Graph"));
    file->addSeparator();
    exitAction_ = file->addAction(QStringLiteral("E&xit"));
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("View1"));
    driftAction_ = view->addAction(QStringLiteral("&Drift Analysis"));
    driftAction_->setObjectName(QStringLiteral("DriftAnalysis1"));
    driftAction_->setCheckable(true);
    connect(driftAction_, &QAction::toggled, this, &MainWindow::onDriftToggled);
    serviceLogAction_ = view->addAction(QStringLiteral("Service &Log"));
    serviceLogAction_->setObjectName(QStringLiteral("ServiceLog1"));
    // Stays disabled until bindDataModule gives the window a data module.
    serviceLogAction_->setEnabled(false);
    connect(serviceLogAction_, &QAction::triggered, this, &MainWindow::onServiceLogTriggered);
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    aboutAction_ = help->addAction(QStringLiteral("&About"));

    importAction_->setObjectName(QStringLiteral("Open1"));
    addDataAction_->setObjectName(QStringLiteral("AddData1"));
    getLabHistoryAction_->setObjectName(QStringLiteral("GetLabHistory1"));
    labDatabaseAction_->setObjectName(QStringLiteral("LabDatabase1"));
    // Both lab commands start disabled; updateLabActions enables them once a lab connection is
    // configured.
    getLabHistoryAction_->setEnabled(false);
    synchroniseAction_->setObjectName(QStringLiteral("Synchronise1"));
    synchroniseAction_->setEnabled(false);
    exportGraphAction_->setObjectName(QStringLiteral("ExportGraph1"));
    printGraphAction_->setObjectName(QStringLiteral("PrintGraph1"));
    exitAction_->setObjectName(QStringLiteral("Exit1"));
    aboutAction_->setObjectName(QStringLiteral("About1"));
    connect(importAction_, &QAction::triggered, this, &MainWindow::onImportTriggered);
    connect(addDataAction_, &QAction::triggered, this, &MainWindow::onAddDataTriggered);
    connect(getLabHistoryAction_, &QAction::triggered, this, &MainWindow::onGetLabHistoryTriggered);
    connect(labDatabaseAction_, &QAction::triggered, this, &MainWindow::onLabDatabaseTriggered);
    connect(synchroniseAction_, &QAction::triggered, this, &MainWindow::onSynchroniseTriggered);
    connect(exportGraphAction_, &QAction::triggered, this, &MainWindow::onExportGraphTriggered);
    connect(printGraphAction_, &QAction::triggered, this, &MainWindow::onPrintGraphTriggered);
    connect(exitAction_, &QAction::triggered, this, &MainWindow::onExitTriggered);
    connect(aboutAction_, &QAction::triggered, this, &MainWindow::onAboutTriggered);
}

void MainWindow::createTabs() {
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl1"));
    // Each page is a child of the tab widget and is appended, so tab indexes follow the order of
    // the calls below.
    auto addTab = [this](const char* name, const char* caption) {
        auto* page = new QWidget(pages_);
        page->setObjectName(QString::fromLatin1(name));
        pages_->addTab(page, QString::fromLatin1(caption));
        return page;
    };
    definitionTab_ = addTab("tsDefine", "Definition");
    spreadsheetsTab_ = addTab("tsSprdSheets", "Spreadsheets");
    gainDataTab_ = addTab("tsGainData", "Gain Data");
    graphsTab_ = addTab("tsGraphs", "Graphs");
    // The chart fills the Graphs tab beside a 254-pixel panel on the right; a hidden chart
    // leaves its area empty.
    auto* graphsLayout = new QHBoxLayout(graphsTab_);
    graphsLayout->setContentsMargins(0, 0, 0, 0);
    graphsLayout->setSpacing(0);
    chartArea_ = new ChartArea(*chart_, context_.regionalFormats, graphsTab_);
    // Stretch 1 gives the chart column all the width the fixed panel leaves.
    graphsLayout->addLayout(chartArea_->column(), 1);
    graphPanel_ = new QWidget(graphsTab_);
    graphPanel_->setObjectName(QStringLiteral("Panel2"));
    graphPanel_->setFixedWidth(254);
    (new QVBoxLayout(graphPanel_))->setContentsMargins(0, 0, 0, 0);
    graphsLayout->addWidget(graphPanel_);
    for (QWidget* page : {definitionTab_, gainDataTab_}) {
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
    }

    sourceSheetBox_ = new QGroupBox(QStringLiteral("Source spreadsheet"), spreadsheetsTab_);
    sourceSheetBox_->setObjectName(QStringLiteral("gbSourceSheet"));
    auto* sheetLayout = new QVBoxLayout(sourceSheetBox_);
    sourceSheet_ = std::make_unique<WorkbookControl>(csv::CsvOptions{context_.regionalFormats});
    sourceSheetView_ = new SheetView(*sourceSheet_, sourceSheetBox_);
    sourceSheetView_->setObjectName(QStringLiteral("SprdSheetSource"));
    sheetLayout->addWidget(sourceSheetView_);
    auto* tabLayout = new QVBoxLayout(spreadsheetsTab_);
    tabLayout->addWidget(sourceSheetBox_);
    setCentralWidget(pages_);
    connect(pages_, &QTabWidget::currentChanged, this, &MainWindow::onPageChanged);
}

// Text typed into a grid of the tab left behind reaches its table first; when it does not
// convert, that tab comes back to the front with the editor open.
void MainWindow::onPageChanged(int index) {
    // setCurrentIndex below emits currentChanged again; this flag keeps that nested call from
    // checking and switching a second time.
    if (returningToPage_) return;
    QWidget* left = pages_->widget(shownPage_);
    // Only a real change of tab commits; for example, leaving Gain Data for Graphs with
    // unconvertible text puts Gain Data back in front and leaves shownPage_ as it was.
    if (left != nullptr && left != pages_->widget(index) &&
        !TableGrid::commitPendingEditsIn(*left)) {
        returningToPage_ = true;
        pages_->setCurrentIndex(shownPage_);
        returningToPage_ = false;
        return;
    }
    shownPage_ = index;
}

QString MainWindow::statusPanelText(int panel) const {
    // Panels are numbered from 1: panel 1 is statusPanels_[0], panel 4 the stretching hint panel.
    return statusPanels_[panel - 1]->text();
}

void MainWindow::createStatusBar() {
    QStatusBar* sbMain = statusBar();
    sbMain->setObjectName(QStringLiteral("sbMain"));
    sbMain->setFixedHeight(19);
    sbMain->setSizeGripEnabled(false);
    // The first three panels have fixed widths; the fourth takes the rest of the bar, stretch 1.
    const int widths[] = {100, 50, 50};
    for (int i = 0; i < 4; ++i) {
        statusPanels_[i] = new QLabel(sbMain);
        statusPanels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (i < 3) {
            statusPanels_[i]->setFixedWidth(widths[i]);
            sbMain->addWidget(statusPanels_[i]);
        } else {
            sbMain->addWidget(statusPanels_[i], 1);
        }
    }
    // How the gain table stands with the lab: shown only while a lab is configured.
    labStatus_ = new QLabel(sbMain);
    labStatus_->setObjectName(QStringLiteral("lbLabStatus"));
    labStatus_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // As a permanent widget it sits at the right end of the bar, apart from the four panels.
    sbMain->addPermanentWidget(labStatus_);
    labStatus_->hide();
}

void MainWindow::bindDataModule(DataModule* dataModule) {
    // The views go before the tables they show.
    delete serviceLog_;
    delete definitionContents_;
    definitionContents_ = nullptr;
    delete gainDataContents_;
    gainDataContents_ = nullptr;
    // The chart area holds the graph panel and the module, so it lets go of both before the panel
    // is deleted.
    chartArea_->bind(nullptr, nullptr);
    delete graphContents_;
    graphContents_ = nullptr;
    // Unbound here; binding the new gain table happens only in runShowSequence.
    synchroniser_->bind(nullptr, false);
    dm_ = dataModule;
    serviceLogAction_->setEnabled(dm_ != nullptr);
    // Without a module the tabs stay empty and Service Log stays disabled.
    if (dm_ == nullptr) return;
    definitionContents_ = new DefinitionTab(*dm_, *context_.messages, definitionTab_);
    definitionTab_->layout()->addWidget(definitionContents_);
    gainDataContents_ = new GainDataTab(*dm_, *context_.messages, gainDataTab_);
    gainDataTab_->layout()->addWidget(gainDataContents_);
    // A Save to file on the gain tab starts a background synchronisation.
    connect(gainDataContents_, &GainDataTab::savedToFile, synchroniser_,
            &LabSynchroniser::startInBackground);
    graphContents_ = new GraphPanel(*dm_, *chart_, *context_.messages, graphPanel_);
    graphPanel_->layout()->addWidget(graphContents_);
    chartArea_->bind(dm_, graphContents_);
}

PrivateProfile MainWindow::settingsProfile() const {
    // Built afresh on each call from the settings base name, which runShowSequence sets before its
    // first use.
    return PrivateProfile(settingsFilePath(context_.paths, context_.settings->baseName));
}

void MainWindow::showDefaultError(const std::exception& error) {
    varnello::showDefaultError(*context_.messages, error);
}

// Left, top, height and width describe the outer rectangle, frame included. A window's
// position is its frame's; its size is without the frame. Where the frame's margins are not
// known yet (before the window manager has framed the window), the rectangle is applied
// again as soon as the margins are known.
void MainWindow::placeWindow(int left, int top, int height, int width) {
    // Width and height are at least 1, so a stored size of 0 or less still gives a valid
    // rectangle, which event() checks before applying it again.
    requestedFrame_ = QRect(left, top, std::max(width, 1), std::max(height, 1));
    applyOuterRectangle();
}

void MainWindow::applyOuterRectangle() {
    const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    const QRect outer = requestedFrame_;
    // The request is cleared only once the margins were known; with null margins it is kept for
    // the next Expose.
    if (!frame.isNull()) requestedFrame_ = QRect();
    move(outer.topLeft());
    // Example: outer 800 by 600 with margins left 8, top 31, right 8, bottom 8 gives a client size
    // of 784 by 561.
    resize(std::max(outer.width() - frame.left() - frame.right(), 1),
           std::max(outer.height() - frame.top() - frame.bottom(), 1));
}

bool MainWindow::event(QEvent* event) {
    // The base class handles the event first; the rectangle is applied again only when one is
    // still pending and the frame margins have become known.
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::Expose && requestedFrame_.isValid() && windowHandle() != nullptr &&
        !windowHandle()->frameMargins().isNull()) {
        applyOuterRectangle();
    }
    return handled;
}

void MainWindow::showEvent(QShowEvent* event) {
    // Only the first show runs the sequence; a later show, such as after minimising, skips it.
    if (!shown_) {
        shown_ = true;
        runShowSequence();
    }
    QMainWindow::showEvent(event);
}

void MainWindow::runShowSequence() {
    try {
        statusPanels_[3]->setText(QString::fromLatin1(kStatusHint));
        // Set before readSettings and every settingsProfile call, which build the settings file
        // path from it.
        context_.settings->baseName = settingsBaseName(context_.programFileName);
        // The source sheet stays hidden until an import reads rows into it.
        sourceSheetView_->hide();
        pages_->setCurrentWidget(definitionTab_);
        readSettings(*context_.settings, settingsProfile(),
                     SettingsDefaults::forMachine(context_.paths));
        const Settings& s = *context_.settings;
        placeWindow(s.mainLeft, s.mainTop, s.mainHeight, s.mainWidth);
        // updateLabActions then enables the lab commands and shows the lab status only when this
        // connection makes the lab configured.
        lab_->setConnection(readLabConnection(settingsProfile()));
        updateLabActions();
        // Without a data module only the settings, the window's place and the lab actions are set
        // up.
        if (dm_ == nullptr) return;

        // A missing file leaves the table as it is, without an error.
        if (std::filesystem::exists(dm_->logDetails.filePath())) {
            context_.tableFiles->load(dm_->logDetails, dm_->logDetails.filePath());
        }
        if (std::filesystem::exists(dm_->massSpecs.filePath())) {
            context_.tableFiles->load(dm_->massSpecs, dm_->massSpecs.filePath());
        } else {
            // Without an instruments file the two built-in instruments are added and written out.
            seedInstruments();
        }
        const bool gainFile = std::filesystem::exists(dm_->gainData.filePath());
        if (gainFile) context_.tableFiles->load(dm_->gainData, dm_->gainData.filePath());
        // Opened whether or not a file was read; without one, the synchroniser is told the table
        // holds its built-in contents, which it never sends.
        dm_->gainData.open();
        synchroniser_->bind(&dm_->gainData, !gainFile, &dm_->serviceLog);
        // Queued so the first synchronisation starts after the show event has returned.
        QTimer::singleShot(0, synchroniser_, &LabSynchroniser::startInBackground);
    } catch (const std::exception& error) {
        // A failure skips everything after it; for example, a log details file that fails to load
        // leaves the gain table unloaded and the synchroniser unbound.
        showDefaultError(error);
    }
}

void MainWindow::seedInstruments() {
    Table& specs = dm_->massSpecs;
    specs.open();
    const size_t id = specs.fieldByName("MachineID");
    const size_t name = specs.fieldByName("Machine");
    // Each instrument is its own append and post, giving two rows with ID and name.
    for (auto [machineId, machine] : {std::pair{"TRI", "Triton"}, std::pair{"NEP", "Neptune"}}) {
        specs.append();
        specs.setString(id, machineId);
        specs.setString(name, machine);
        specs.post();
    }
    // Written at once, so the next start finds the file and does not seed again.
    specs.writeToFile(specs.filePath());
}

bool MainWindow::runCloseSequence() {
    // A grid holding unconvertible text keeps the window open with its editor.
    if (!TableGrid::commitPendingEditsIn(*this)) return false;
    try {
        if (dm_ != nullptr) dm_->logDetails.writeToFile(dm_->logDetails.filePath());
        // The frame geometry includes the frame, as placeWindow expects, so the next start puts
        // the window back where it was.
        const QRect outer = frameGeometry();
        Settings& s = *context_.settings;
        s.mainLeft = outer.left();
        s.mainTop = outer.top();
        s.mainHeight = outer.height();
        s.mainWidth = outer.width();
        writeSettings(s, settingsProfile());
        return true;
    } catch (const std::exception& error) {
        showDefaultError(error);
        // Any write failure keeps the window open after the error box.
        return false;
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The lab operation running is cancelled first; the window closes once it has ended.
    if (lab_->running()) {
        // Read by the CloseWhenAsked guard of the running command, which closes the window again
        // once the operation has ended.
        closeAfterLab_ = true;
        lab_->cancelRunning();
        event->ignore();
        return;
    }
    if (runCloseSequence()) {
        // Only after the settings were written: a running background exchange is cancelled and
        // waited for, and what waited to be applied is dropped.
        synchroniser_->stop();
        event->accept();
    } else {
        event->ignore();
    }
}

void MainWindow::onExitTriggered() {
    try {
        // A failure here cancels Exit; on success closeEvent writes the settings once more, with
        // the window's current rectangle.
        writeSettings(*context_.settings, settingsProfile());
    } catch (const std::exception& error) {
        showDefaultError(error);
        return;
    }
    close();
}

void MainWindow::onAboutTriggered() {
    // Created for this command and destroyed when it closes, also when showing it fails.
    const auto box = std::make_unique<AboutBox>(this);
    // The About box shows the text of kProgramVersion after "Version ".
    box->setVersion(QStringLiteral("Version ") + QString::fromLatin1(kProgramVersion));
    box->exec();
}

// The chart's size is that of its place on the Graphs tab, also while another tab is in
// front: Qt sizes only the page in front, so the Graphs tab is given the same size and laid
// out before the chart is drawn elsewhere.
void MainWindow::fitChartToGraphsTab() {
    if (pages_->currentWidget() != graphsTab_) {
        graphsTab_->setGeometry(pages_->currentWidget()->geometry());
        // activate() lays out the tab at once, so chartSize below reads the new size and not the
        // one the tab had before.
        graphsTab_->layout()->activate();
    }
    const QSize size = chartArea_->chartSize();
    chartArea_->shownChart().setSize(size.width(), size.height());
}

// The strip reads its settings each time it is shown, so an edited settings file counts.
void MainWindow::onDriftToggled(bool shown) {
    try {
        const PrivateProfile profile = settingsProfile();
        // Hiding passes default settings without reading the profile, so a broken settings file
        // stops only showing the strip.
        chartArea_->showDrift(shown, shown ? readDriftSettings(profile) : DriftSettings{},
                              shown ? readControlLimits(profile) : ControlLimits{});
    } catch (const std::exception& error) {
        showDefaultError(error);
    }
}

void MainWindow::onServiceLogTriggered() {
    if (dm_ == nullptr) return;
    // One window is created and then reused; its Save to file starts a background synchronisation.
    if (serviceLog_ == nullptr) {
        serviceLog_ = new ServiceLogWindow(*dm_, *context_.messages, this);
        serviceLog_->setAttribute(Qt::WA_DeleteOnClose);
        connect(serviceLog_, &ServiceLogWindow::savedToFile, synchroniser_,
                &LabSynchroniser::startInBackground);
    }
    // Raising and activating bring an existing window to the front when it is already shown.
    serviceLog_->show();
    serviceLog_->raise();
    serviceLog_->activateWindow();
}

void MainWindow::onExportGraphTriggered() {
    try {
        // Done first so the picture gets the size of the chart's place on the Graphs tab,
        // whichever tab is in front.
        fitChartToGraphsTab();
        const std::optional<std::string> file =
            savePictureDialog_->choose(context_.settings->jpegFilePath);
        if (!file) return;
        // The folder is remembered for the next export and as the first folder of the drift
        // report.
        context_.settings->jpegFilePath = std::filesystem::path(*file).parent_path().string();
        const PointChart& shown = chartArea_->shownChart();
        const PictureKind kind =
            pictureKindOfName(*file).value_or(savePictureDialog_->chosenKind());
        exportChartPicture(shown, *file, kind, shown.width(), shown.height(),
                           context_.regionalFormats);
    } catch (const std::exception& error) {
        showDefaultError(error);
    }
}

void MainWindow::onDriftReportTriggered() {
    try {
        const std::optional<std::string> file = reportSaveDialog_->choose(
            reportFolder_.empty() ? context_.settings->jpegFilePath : reportFolder_);
        if (!file) return;
        reportFolder_ = std::filesystem::path(*file).parent_path().string();
        // The busy cursor lasts to the end of the try block, also when writing throws.
        const BusyCursor busy;
        const PrivateProfile profile = settingsProfile();
        DriftReportRequest request = chartArea_->driftStrip().reportRequest(
            readDriftSettings(profile), readControlLimits(profile));
        // Letter paper or not follows the locale of the paper settings.
        request.letter = letterRegion(paperLocaleName());
        writeDriftReport(request, *file);
    } catch (const std::exception& error) {
        showDefaultError(error);
    }
}

void MainWindow::onPrintGraphTriggered() {
    // The chart is hidden after each import until the next graph update, so printing then only
    // warns.
    if (!chartArea_->shownChart().visible()) {
        context_.messages->show(MessageKind::Warning, QStringLiteral("Warning"),
                                QStringLiteral("Need to create a graph first"));
        return;
    }
    try {
        fitChartToGraphsTab();
        const std::unique_ptr<PagePrinter> printer = printerSource_();
        printChart(chartArea_->shownChart(), context_.regionalFormats, *printer);
    } catch (const std::exception& error) {
        showDefaultError(error);
    }
}

void MainWindow::setReportSaveDialog(std::unique_ptr<ReportSaveDialog> dialog) {
    reportSaveDialog_ = std::move(dialog);
}

void MainWindow::setPictureSaveDialog(std::unique_ptr<PictureSaveDialog> dialog) {
    savePictureDialog_ = std::move(dialog);
}

void MainWindow::setWorkbookFileDialog(std::unique_ptr<WorkbookFileDialog> dialog) {
    workbookFileDialog_ = std::move(dialog);
}

void MainWindow::onImportTriggered() {
    // A pending grid edit that does not convert cancels the command before any dialog.
    if (dm_ == nullptr || !TableGrid::commitPendingEditsIn(*this)) return;
    sourceSheetView_->hide();
    try {
        if (runSheetImportDialog()) {
            // Only after OK: the next synchronisation is a full one, as the import replaces the
            // gain table.
            synchroniser_->tableReplaced();
            importChosenRows();
        }
    } catch (const std::exception& error) {
        showDefaultError(error);
        // An error skips showImportedRows; a Cancel, where the dialog returns false, still runs
        // it.
        return;
    }
    showImportedRows();
}

// After Import Data and Add Data, also after Cancel: the gain table to the front, both tables
// and the source sheet at their start, and the chart hidden until the next graph update.
void MainWindow::showImportedRows() {
    pages_->setCurrentWidget(gainDataTab_);
    // Row and column 1 are the first cell of the source sheet.
    sourceSheet_->setRow(1);
    sourceSheet_->setCol(1);
    dm_->logDetails.first();
    dm_->gainData.first();
    // Hidden until the next graph update, since the rows behind it may have changed.
    chart_->setVisible(false);
}

void MainWindow::onAddDataTriggered() {
    if (dm_ == nullptr || !TableGrid::commitPendingEditsIn(*this)) return;
    sourceSheetView_->hide();
    std::optional<GainMergeCounts> counts;
    try {
        if (runSheetImportDialog())
            counts = lab_->configured() ? mergeChosenRowsIntoLab() : mergeChosenRows();
    } catch (const std::exception& error) {
        showDefaultError(error);
        return;
    }
    showImportedRows();
    if (counts) {
        context_.messages->show(MessageKind::Notice, QString::fromLatin1(kApplicationTitle),
                                fromCoreText(gainMergeSummary(*counts)));
        // A background synchronisation follows the notice whether or not the rows went through the
        // lab.
        synchroniser_->startInBackground();
    }
}

// The dialog lives for this command only; SheetLeft, SheetTop, SheetHeight and SheetWidth
// give its outer rectangle, which is stored back when it closes with OK. Its frame is taken
// to be the main window's, as the same window manager draws both.
bool MainWindow::runSheetImportDialog() {
    Settings& s = *context_.settings;
    const auto dialog = std::make_unique<SheetImportDialog>(
        SheetImportContext{s, importSelection_, dm_->logDetails, *context_.messages,
                           *workbookFileDialog_, nullptr, context_.regionalFormats},
        this);
    // Null margins before framing make the outer size the client size.
    const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    dialog->move(s.sheetLeft, s.sheetTop);
    // Example: SheetWidth 600 with left and right margins of 8 gives a client width of 584; at
    // least 1 is kept.
    dialog->resize(std::max(s.sheetWidth - frame.left() - frame.right(), 1),
                   std::max(s.sheetHeight - frame.top() - frame.bottom(), 1));
    // Cancel leaves the stored rectangle unchanged.
    if (dialog->exec() != QDialog::Accepted) return false;
    const QRect outer = dialog->frameGeometry();
    s.sheetLeft = outer.left();
    s.sheetTop = outer.top();
    s.sheetHeight = outer.height();
    s.sheetWidth = outer.width();
    return true;
}

// What the dialog chose: the workbook it showed, its sheet and rows, and the instrument of the
// Definition tab.
RowImportRequest MainWindow::chosenRows() const {
    const LookupComboBox& instrument = definitionContents_->instrumentChoice();
    RowImportRequest request;
    request.workbook = importSelection_.workbookPath;
    request.sheetIndex = importSelection_.sheetIndex;
    request.fromRow = importSelection_.fromRow;
    request.toRow = importSelection_.toRow;
    // Without a chosen key the request carries no instrument; asking key() would throw the null
    // conversion error.
    if (instrument.hasKey()) request.instrument = instrument.key();
    return request;
}

// The rows chosen in the dialog, read from the chosen sheet of the workbook now loaded into
// the Spreadsheets tab's control, under the busy cursor.
void MainWindow::importChosenRows() {
    const RowImportRequest request = chosenRows();
    const BusyCursor busy;
    // The callback shows the source sheet view once the reading has got that far.
    importGainRows(request, *sourceSheet_, dm_->logDetails, dm_->massSpecs, dm_->gainData,
                   [this] { sourceSheetView_->show(); });
}

GainMergeCounts MainWindow::mergeChosenRows() {
    const RowImportRequest request = chosenRows();
    const BusyCursor busy;
    try {
        return mergeGainRows(request, *sourceSheet_, dm_->logDetails, dm_->massSpecs, dm_->gainData,
                             [this] { sourceSheetView_->show(); });
    } catch (const RowImportError& error) {
        // Rethrown as Error with the row in its text, the form showDefaultError shows.
        throw Error(error.withRow());
    }
}

// The rows chosen are read here, as a merge into the gain table reads them; the lab's work
// runs off the window's thread. The gain table changes only once the lab has committed.
std::optional<GainMergeCounts> MainWindow::mergeChosenRowsIntoLab() {
    const RowImportRequest request = chosenRows();
    RecordStore records;
    {
        const BusyCursor busy;
        try {
            // Reading happens on the window's thread before the lab work, so an error here ends
            // the command before any lab connection.
            records = readImportRecords(request, *sourceSheet_, dm_->logDetails, dm_->massSpecs,
                                        dm_->gainData, UndatedRows::Refuse,
                                        [this] { sourceSheetView_->show(); });
        } catch (const RowImportError& error) {
            throw Error(error.withRow());
        }
    }
    const LookupComboBox& choice = definitionContents_->instrumentChoice();
    // The instrument name is the Definition tab's shown text, converted to table text, and none
    // when that text is empty.
    const lab::LabInstrument instrument{*request.instrument,
                                        choice.currentText().isEmpty()
                                            ? std::nullopt
                                            : std::optional(toTableText(choice.currentText()))};
    GainMergeCounts counts;
    RecordStore pulled;
    std::string labId;
    std::optional<std::string> pullError;
    // A false result leaves the gain table untouched and the command ends without a notice.
    if (!runLab(QStringLiteral("Adding the rows to the lab database…"),
                [&](lab::LabConnection& lab) {
                    lab::requireCurrentSchema(lab);
                    counts = lab::mergeIntoLab(
                        lab, records, {request.workbook.filename().string(), request.sheetIndex},
                        {instrument});
                    // The lab has the rows now, whatever comes next.
                    lab.shieldFromCancel();
                    // A failed read-back is kept rather than thrown, so counts survive for the
                    // message below.
                    try {
                        labId = lab::labIdentity(lab);
                        pulled = lab::pullLabGain(lab, instrument.machineId);
                    } catch (const std::exception& error) {
                        pullError = error.what();
                    }
                })) {
        return std::nullopt;
    }
    if (pullError) {
        // The error reports what the lab took and what failed, and points to Get Lab History.
        throw Error(gainMergeSummary(counts) +
                    " The lab took the rows, but reading them back "
                    "failed: " +
                    *pullError + " Get Lab History brings them into the gain table.");
    }
    // The pulled rows reach the gain table through mergeFromLab, so their change-log entries are
    // not sent back.
    mergeFromLab(labId, pulled);
    return counts;
}

void MainWindow::onGetLabHistoryTriggered() {
    if (dm_ == nullptr || !lab_->configured() || !TableGrid::commitPendingEditsIn(*this)) return;
    // The instrument chosen on the graph panel decides which gain rows are pulled.
    const std::optional<std::string> instrument = graphContents_->chosenInstrument();
    lab::PulledInstruments instruments;
    RecordStore gain;
    std::string labId;
    try {
        if (!runLab(QStringLiteral("Reading the lab's gain history…"),
                    [&](lab::LabConnection& lab) {
                        lab::requireCurrentSchema(lab);
                        labId = lab::labIdentity(lab);
                        instruments = lab::pullLabInstruments(lab);
                        gain = lab::pullLabGain(lab, instrument);
                    })) {
            return;
        }
        // Instruments are merged before the gain rows.
        const InstrumentMergeCounts machines =
            mergeInstrumentRows(instruments.records, dm_->massSpecs);
        const GainMergeCounts counts = mergeFromLab(labId, gain);
        std::string summary =
            "Lab history: " + gainMergeSummary(counts) + " " + instrumentMergeSummary(machines);
        // The count of lab instruments whose ID is too long for the table is added to the notice.
        if (instruments.notHeld > 0) {
            summary += " " + std::to_string(instruments.notHeld) +
                       " instruments of the lab have an ID longer than the instruments table "
                       "holds.";
        }
        context_.messages->show(MessageKind::Notice, QString::fromLatin1(kApplicationTitle),
                                fromCoreText(summary));
    } catch (const std::exception& error) {
        showDefaultError(error);
    }
}

GainMergeCounts MainWindow::mergeFromLab(const std::string& labId, const RecordStore& records) {
    const auto logSize = [this] {
        return static_cast<uint32_t>(dm_->gainData.store().changeLog().size());
    };
    // Example: a change log of 120 entries that the merge grows to 125 gives noteFromLab(labId,
    // 120, 125), and those five are not sent back to that lab.
    const uint32_t first = logSize();
    const GainMergeCounts counts = mergeGainRows(records, dm_->gainData);
    synchroniser_->noteFromLab(labId, first, logSize());
    return counts;
}

void MainWindow::onSynchroniseTriggered() {
    if (dm_ == nullptr || !lab_->configured() || !TableGrid::commitPendingEditsIn(*this)) return;
    // Declared before the call so its destructor runs after synchroniseNow returns, carrying out a
    // close asked for during it.
    const CloseWhenAsked closeWhenAsked{this, closeAfterLab_};
    synchroniser_->synchroniseNow();
}

void MainWindow::onLabDatabaseTriggered() {
    LabDatabaseDialog dialog(*lab_, this);
    if (dialog.exec() != QDialog::Accepted) return;
    try {
        const std::string connection = toCoreText(dialog.connection());
        // A connection that cannot be stored raises an error, leaving both the profile and the
        // session as they were.
        if (const auto problem = lab::unstorableConnection(connection))
            throw Error(*problem + " The lab connection was not changed.");
        // Written to the profile first; a failed write leaves the session on its old connection.
        writeLabConnection(settingsProfile(), connection);
        lab_->setConnection(connection);
    } catch (const std::exception& error) {
        showDefaultError(error);
    }
    // Runs also after a failure, so the actions and the status line match the session's
    // connection.
    updateLabActions();
}

void MainWindow::updateLabActions() {
    getLabHistoryAction_->setEnabled(lab_->configured());
    synchroniseAction_->setEnabled(lab_->configured());
    // Also shows or hides the lab status line, which is shown only while a lab is configured.
    synchroniser_->updateConfigured();
}

bool MainWindow::runLab(const QString& label,
                        const std::function<void(lab::LabConnection&)>& task) {
    // The guard outlives the run, so a close asked for while the task ran is carried out
    // afterwards.
    const CloseWhenAsked closeWhenAsked{this, closeAfterLab_};
    // A false result makes each caller stop without touching its tables.
    return lab_->run(label, task);
}

void MainWindow::setPrinterSource(std::function<std::unique_ptr<PagePrinter>()> source) {
    // Replaces the default source, openDefaultPrinter; Print Graph takes a fresh printer from it
    // each time.
    printerSource_ = std::move(source);
}

}  // namespace varnello
