#include "shell/MainWindow.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <filesystem>
#include <memory>

#include "datastore/DataModule.h"
#include "datastore/packet/TableFiles.h"
#include "import/WorkbookControl.h"
#include "platform/MessageBoxes.h"
#include "platform/SheetView.h"
#include "platform/profile/PrivateProfile.h"
#include "shell/AboutBox.h"
#include "shell/ErrorText.h"
#include "shell/Settings.h"

namespace varnello {

namespace {
constexpr const char* kStatusHint =
    "Left-click and drag right/left to zoom in/out; Right-click and drag to pan";
constexpr const char* kProgramVersion = "1.0.0.0";
}  // namespace

// The sheet view listens to the control, so it goes before the control does.
TForm1::~TForm1() {
    delete SprdSheetSourceView;
}

TForm1::TForm1(ShellContext context) : context_(std::move(context)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Gain history evaluation"));
    createMenu();
    createTabs();
    createStatusBar();
}

void TForm1::createMenu() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    Open1 = file->addAction(QStringLiteral("&Import Data"));
    file->addSeparator();
    ExportGraph1 = file->addAction(QStringLiteral("&Export Graph"));
    file->addSeparator();
    PrintGraph1 = file->addAction(QStringLiteral("&Print Graph"));
    file->addSeparator();
    Exit1 = file->addAction(QStringLiteral("E&xit"));
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    About1 = help->addAction(QStringLiteral("&About"));

    // Import, export and print arrive with the import and graph commands.
    for (QAction* pending : {Open1, ExportGraph1, PrintGraph1})
        pending->setEnabled(false);
    connect(Exit1, &QAction::triggered, this, &TForm1::bbExitClick);
    connect(About1, &QAction::triggered, this, &TForm1::About1Click);
}

void TForm1::createTabs() {
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto addTab = [this](const char* name, const char* caption) {
        auto* page = new QWidget(PageControl1);
        page->setObjectName(QString::fromLatin1(name));
        PageControl1->addTab(page, QString::fromLatin1(caption));
        return page;
    };
    tsDefine = addTab("tsDefine", "Definition");
    tsSprdSheets = addTab("tsSprdSheets", "Spreadsheets");
    tsGainData = addTab("tsGainData", "Gain Data");
    tsGraphs = addTab("tsGraphs", "Graphs");

    gbSourceSheet = new QGroupBox(QStringLiteral("Source spreadsheet"), tsSprdSheets);
    auto* sheetLayout = new QVBoxLayout(gbSourceSheet);
    SprdSheetSource = std::make_unique<WorkbookControl>();
    SprdSheetSourceView = new SheetView(*SprdSheetSource, gbSourceSheet);
    SprdSheetSourceView->setObjectName(QStringLiteral("SprdSheetSource"));
    sheetLayout->addWidget(SprdSheetSourceView);
    auto* tabLayout = new QVBoxLayout(tsSprdSheets);
    tabLayout->addWidget(gbSourceSheet);
    setCentralWidget(PageControl1);
}

void TForm1::createStatusBar() {
    QStatusBar* sbMain = statusBar();
    sbMain->setObjectName(QStringLiteral("sbMain"));
    sbMain->setFixedHeight(19);
    sbMain->setSizeGripEnabled(false);
    const int widths[] = {100, 50, 50};
    for (int i = 0; i < 4; ++i) {
        sbPanels[i] = new QLabel(sbMain);
        sbPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (i < 3) {
            sbPanels[i]->setFixedWidth(widths[i]);
            sbMain->addWidget(sbPanels[i]);
        } else {
            sbMain->addWidget(sbPanels[i], 1);
        }
    }
}

void TForm1::bindDataModule(TdmRaw* dataModule) {
    dm_ = dataModule;
}

PrivateProfile TForm1::settingsProfile() const {
    return PrivateProfile(settingsFilePath(context_.paths, context_.settings->SettingsBaseName));
}

void TForm1::showDefaultError(const std::exception& error) {
    context_.messages->show(MessageKind::Error, QString::fromLatin1(kApplicationTitle),
                            QString::fromStdString(withFullStop(error.what())));
}

// Left, top, height and width describe the outer rectangle, frame included. A window's
// position is its frame's; its size is without the frame. Where the frame's margins are not
// known yet (before the window manager has framed the window), the rectangle is applied
// again as soon as the margins are known.
void TForm1::placeWindow(int left, int top, int height, int width) {
    requestedFrame_ = QRect(left, top, std::max(width, 1), std::max(height, 1));
    applyOuterRectangle();
}

void TForm1::applyOuterRectangle() {
    const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    const QRect outer = requestedFrame_;
    if (!frame.isNull()) requestedFrame_ = QRect();
    move(outer.topLeft());
    resize(std::max(outer.width() - frame.left() - frame.right(), 1),
           std::max(outer.height() - frame.top() - frame.bottom(), 1));
}

bool TForm1::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::Expose && requestedFrame_.isValid() && windowHandle() != nullptr &&
        !windowHandle()->frameMargins().isNull()) {
        applyOuterRectangle();
    }
    return handled;
}

void TForm1::showEvent(QShowEvent* event) {
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
    QMainWindow::showEvent(event);
}

void TForm1::FormShow() {
    try {
        sbPanels[3]->setText(QString::fromLatin1(kStatusHint));
        context_.settings->SettingsBaseName = settingsBaseName(context_.programFileName);
        SprdSheetSourceView->hide();
        PageControl1->setCurrentWidget(tsDefine);
        ReadSettings(*context_.settings, settingsProfile(),
                     SettingsDefaults::forMachine(context_.paths));
        const TSharedSettings& s = *context_.settings;
        placeWindow(s.MainLeft, s.MainTop, s.MainHeight, s.MainWidth);
        if (dm_ == nullptr) return;

        if (std::filesystem::exists(dm_->cdsLogDetails.filePath())) {
            context_.tableFiles->load(dm_->cdsLogDetails, dm_->cdsLogDetails.filePath());
        }
        if (std::filesystem::exists(dm_->cdsMassSpecs.filePath())) {
            context_.tableFiles->load(dm_->cdsMassSpecs, dm_->cdsMassSpecs.filePath());
        } else {
            seedInstruments();
        }
        if (std::filesystem::exists(dm_->cdsGainData.filePath())) {
            context_.tableFiles->load(dm_->cdsGainData, dm_->cdsGainData.filePath());
        }
        dm_->cdsGainData.open();
    } catch (const std::exception& error) {
        showDefaultError(error);
    }
}

void TForm1::seedInstruments() {
    Table& specs = dm_->cdsMassSpecs;
    specs.open();
    const size_t id = specs.fieldByName("MachineID");
    const size_t name = specs.fieldByName("Machine");
    for (auto [machineId, machine] : {std::pair{"TRI", "Triton"}, std::pair{"NEP", "Neptune"}}) {
        specs.append();
        specs.setString(id, machineId);
        specs.setString(name, machine);
        specs.post();
    }
    specs.writeToFile(specs.filePath());
}

bool TForm1::FormClose() {
    try {
        if (dm_ != nullptr) dm_->cdsLogDetails.writeToFile(dm_->cdsLogDetails.filePath());
        const QRect outer = frameGeometry();
        TSharedSettings& s = *context_.settings;
        s.MainLeft = outer.left();
        s.MainTop = outer.top();
        s.MainHeight = outer.height();
        s.MainWidth = outer.width();
        SetIniFile(s, settingsProfile());
        return true;
    } catch (const std::exception& error) {
        showDefaultError(error);
        return false;
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (FormClose()) {
        event->accept();
    } else {
        event->ignore();
    }
}

void TForm1::bbExitClick() {
    try {
        SetIniFile(*context_.settings, settingsProfile());
    } catch (const std::exception& error) {
        showDefaultError(error);
        return;
    }
    close();
}

void TForm1::About1Click() {
    // Created for this command and destroyed when it closes, also when showing it fails.
    const auto box = std::make_unique<TAboutBox>(this);
    box->Version->setText(QStringLiteral("Version ") + QString::fromLatin1(kProgramVersion));
    box->Version->adjustSize();
    box->exec();
}

}  // namespace varnello
