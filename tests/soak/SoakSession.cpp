/*
 * Runs the real program with every operator-facing choice taken from the session's seeded
 * generator. The constructor writes the gain workbooks and copies any reader test files into the
 * machine folder. startProgram creates the program, routes errors that escape every handler to a
 * separate recorder, and installs dialogs, a printer source and a lookup clock that all draw on
 * this session's state. exitProgram closes the window in either of the operator's ways, runs the
 * caller's hook, shuts down and drops the program, so that startProgram can follow. note keeps a
 * bounded history for failure reports.
 */
#include "soak/SoakSession.h"

#include <QAction>
#include <QApplication>
#include <QPrinter>

#include "datastore/DataModule.h"
#include "datastore/DataSource.h"
#include "platform/PagePrinter.h"
#include "platform/PictureSaveDialog.h"
#include "platform/ReportSaveDialog.h"
#include "platform/WorkbookFileDialog.h"
#include "shell/Application.h"
#include "shell/GraphPanel.h"
#include "shell/LookupComboBox.h"
#include "shell/MainWindow.h"
#include "shell/ScratchProgramContext.h"
#include "shell/TableGrid.h"
#include "support/WorkbookWriter.h"

namespace varnello::soak {
namespace {

// Caps the history kept by note: recording the 21st action drops the oldest.
constexpr size_t kRecentActions = 20;

// A file of the output folder, now and then a cancel or a folder that does not exist.
std::optional<std::string> outputChoice(SoakSession& session, const char* name) {
    // For a roll from 0 to 9, 0 cancels, 1 names the file under a "missing" subfolder of the
    // output folder, and 2 to 9 name it directly in the output folder.
    const int roll = session.random.below(10);
    if (roll == 0) return std::nullopt;
    if (roll == 1) return (session.output / "missing" / name).string();
    return (session.output / name).string();
}

// Export Graph's dialog.
class SoakPictureDialog : public PictureSaveDialog {
  public:
    explicit SoakPictureDialog(SoakSession& session) : session_(session) {}
    std::optional<std::string> choose(const std::string&) override {
        return outputChoice(session_, "chart.jpg");
    }

  private:
    SoakSession& session_;
};

// File, Drift Report's dialog.
class SoakReportDialog : public ReportSaveDialog {
  public:
    explicit SoakReportDialog(SoakSession& session) : session_(session) {}
    std::optional<std::string> choose(const std::string&) override {
        return outputChoice(session_, "report.pdf");
    }

  private:
    SoakSession& session_;
};

// The open dialog of the sheet-import dialog: one of the workbooks, or a cancel.
class SoakWorkbookDialog : public WorkbookFileDialog {
  public:
    explicit SoakWorkbookDialog(SoakSession& session) : session_(session) {}
    std::optional<WorkbookChoice> choose(QWidget*, const std::string&) override {
        // One open in ten is cancelled. Otherwise a workbook is picked from the session's list,
        // with the second value 4 one time in five and 11 otherwise.
        if (session_.random.chance(10)) return std::nullopt;
        return WorkbookChoice{session_.random.pick(session_.workbooks),
                              static_cast<int16_t>(session_.random.chance(20) ? 4 : 11)};
    }

  private:
    SoakSession& session_;
};

// A gain workbook: sheet "Summary", then "Gains" with dates in column A, times in B and the
// gains of ten amplifiers in C to L from row 2 on, starting `firstDay` (a date serial).
void writeGainWorkbook(const std::filesystem::path& file, int rows, int firstDay, double base) {
    xls::WorkbookStreamWriter writer;
    writer.addSheet("Summary");
    writer.text(0, 0, "not gains");
    writer.addSheet("Gains");
    writer.text(0, 0, "Date");
    for (uint16_t row = 1; row <= rows; ++row) {
        // Row r holds day firstDay + r, so the first date is the day after firstDay.
        writer.number(row, 0, firstDay + row);
        writer.number(row, 1, 0.5);
        for (uint16_t col = 2; col < 12; ++col)
            writer.number(row, col, base + (row % 7) * 1e-5 + col * 1e-3 + (row > rows / 2) * 2e-4);
    }
    // The sheet stream is wrapped in a compound file before it is written out.
    const std::vector<uint8_t> bytes = xls::compoundFile(writer.stream());
    testing_support::writeFile(file, std::string(bytes.begin(), bytes.end()));
}

}  // namespace

SoakSession::SoakSession(uint64_t seed) : random(seed) {
    writeWorkbooks();
}

SoakSession::~SoakSession() {
    // Destroys the program in the body, before any member goes, so the messages, settings, files
    // and folders given to its context outlive it.
    program_.reset();
}

void SoakSession::writeWorkbooks() {
    const std::filesystem::path folder = machine.dir / "MassSpec" / "Triton";
    // The 2008 workbook covers days 39448 to 39471. The overlap workbook covers days 39458 to
    // 39469, inside that range. The 2009 workbook starts 300 days later, at day 39748.
    writeGainWorkbook(folder / "gains-2008.xls", 24, 39447, 1.0);
    writeGainWorkbook(folder / "gains-2009.xls", 40, 39447 + 300, 0.98);
    writeGainWorkbook(folder / "gains-overlap.xls", 12, 39447 + 10, 1.01);
    workbooks = {folder / "gains-2008.xls", folder / "gains-2009.xls",
                 folder / "gains-overlap.xls"};
    // Test data of the readers: a workbook whose sheets hold no gains, and a file that is no
    // workbook at all.
    const std::filesystem::path data = VARNELLO_IMPORT_DATA_DIR;
    for (const char* name : {"gains-biff8.xls", "gains-biff7.xls", "not-a-workbook.gif"}) {
        // Files absent from the data folder are skipped, so the workbook list can be shorter.
        if (!std::filesystem::exists(data / name)) continue;
        std::filesystem::copy_file(data / name, folder / name);
        workbooks.push_back(folder / name);
    }
    // The CSV uses semicolons and decimal commas. It joins the list last, so the workbook dialog
    // can pick it too.
    testing_support::writeFile(
        folder / "gains.csv",
        "Date;Time;A1;A2;A3;A4;A5;A6;A7;A8;A9;A10\n"
        "2010-03-01;10:00:00;1,01;1,02;1,03;1,04;1,05;1,06;1,07;1,08;1,09;1,1\n"
        "2010-03-02;10:00:00;1,011;1,021;1,031;1,041;1,051;1,061;1,071;"
        "1,081;1,091;1,11\n");
    workbooks.push_back(folder / "gains.csv");
}

void SoakSession::startProgram() {
    program_ = std::make_unique<Program>(
        testing_support::scratchProgramContext(machine.dir, messages, settings, files));
    // On a failed create, the program is dropped so that running() reports false, and the failure
    // quotes the last box shown, if any.
    if (!program_->create()) {
        program_.reset();
        throw SoakFailure("the program did not start: " +
                          (messages.boxes.empty() ? std::string("no message")
                                                  : messages.boxes.back().text.toStdString()));
    }
    // Errors that reach the application object escaped every handler.
    if (auto* app = qobject_cast<Application*>(QCoreApplication::instance()))
        app->setMessageBoxes(&escaped);
    MainWindow& window = program_->form();
    window.setPictureSaveDialog(std::make_unique<SoakPictureDialog>(*this));
    window.setReportSaveDialog(std::make_unique<SoakReportDialog>(*this));
    window.setWorkbookFileDialog(std::make_unique<SoakWorkbookDialog>(*this));
    // Each print draws a new printer: one time in ten a QtPagePrinter without a QPrinter,
    // otherwise one that writes a PDF to chart.pdf in the output folder.
    window.setPrinterSource([this]() -> std::unique_ptr<PagePrinter> {
        if (random.chance(10)) return std::make_unique<QtPagePrinter>(nullptr);
        auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString((output / "chart.pdf").string()));
        return std::make_unique<QtPagePrinter>(std::move(printer));
    });
    for (LookupComboBox* box : window.findChildren<LookupComboBox*>())
        box->setClock([this] { return clockMs; });
    // Cleared on every start, so graphChoice reflects only this run's Update Graph. The panel's
    // signal then stores the chosen amplifier and instrument.
    graphChoice = {};
    if (auto* panel = window.findChild<GraphPanel*>()) {
        QObject::connect(panel, &GraphPanel::graphUpdated, panel, [this, panel] {
            graphChoice = {true, panel->chosenAmplifier(), panel->chosenInstrument()};
        });
    }
    window.show();
    QApplication::processEvents();
}

void SoakSession::exitProgram(const std::function<void(DataModule&)>& beforeShutdown) {
    MainWindow& window = form();
    // The recorded boxes answer true to the close sequence's questions.
    messages.answer = true;
    // File, Exit or the window's close button: both run the close sequence.
    QAction* exit = window.findChild<QAction*>(QStringLiteral("Exit1"));
    const auto close = [&] {
        if (random.chance(50)) {
            exit->trigger();
        } else {
            window.close();
        }
        QApplication::processEvents();
        // A close counts as done once the window is hidden after pending events have run.
        return !window.isVisible();
    };
    if (!close()) {
        // The close was refused for text that does not convert: the operator abandons it.
        DataModule& dm = dataModule();
        // Drops pending grid edits on all four sources; the second close must then succeed, or the
        // run fails.
        for (const DataSource* source : {&dm.logDetailsSource, &dm.gainDataSource,
                                         &dm.gainDataGraphSource, &dm.massSpecsSource})
            TableGrid::discardPendingEdits(*source);
        if (!close()) throw SoakFailure("the window refused to close twice");
    }
    // The hook sees the data module after the window has closed, but before shutdown writes the
    // tables.
    beforeShutdown(dataModule());
    program_->shutdown();
    // Resetting the program makes running() false until the next startProgram.
    program_.reset();
    QApplication::processEvents();
}

void SoakSession::note(std::string action) {
    recent_.push_back(std::move(action));
    if (recent_.size() > kRecentActions) recent_.pop_front();
}

}  // namespace varnello::soak
