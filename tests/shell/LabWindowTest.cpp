// The window with a lab database: its connection set in File, Lab Database; two PCs adding
// their instruments' logs to one lab and each getting the other's; their service logs kept
// in step; a password asked once; a read-only user; a server that never answers, cancelled.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>

#include "datastore/DataModule.h"
#include "lab/LabServiceLog.h"
#include "lab/LabTestCluster.h"
#include "shell/DefinitionTab.h"
#include "shell/GainWorkbook.h"
#include "shell/LabSession.h"
#include "shell/LabSynchroniser.h"
#include "shell/LookupComboBox.h"
#include "shell/MainWindow.h"
#include "shell/Program.h"
#include "shell/ScratchProgramContext.h"
#include "shell/ServiceLogWindow.h"
#include "shell/Settings.h"
#include "shell/SheetImportDialog.h"

namespace varnello {
namespace {

using namespace testing_support;
using lab::testing::connectionOf;

// One PC: its machine folder, settings, message boxes and the running program.
struct Pc {
    // Waits for the synchronisation at start-up unless told not to.
    explicit Pc(const std::string& labConnection, bool settleAtStart = true) {
        // ensureApplication runs before the program is built, because the window's widgets need an
        // application object.
        ensureApplication();
        // An empty connection writes no settings file, so the program starts without a lab
        // connection.
        if (!labConnection.empty()) {
            writeFile(machine.dir / "Varnello.INI",
                      "[Lab database]\nConnection=" + labConnection + "\n");
        }
        // The context takes this object's folder, boxes, settings and files. They are declared
        // before `program`, so they are built before it and destroyed after it.
        program = std::make_unique<Program>(
            scratchProgramContext(machine.dir, messages, settings, files));
        EXPECT_TRUE(program->create());
        program->form().show();
        auto owned = std::make_unique<AnsweringFileDialog>();
        workbooks = owned.get();
        form().setWorkbookFileDialog(std::move(owned));
        // Start-up synchronisation runs in the background. Settling before clearing the boxes
        // keeps its messages out of each test's counts; the silent-server test turns settling off.
        if (settleAtStart) settle();
        messages.boxes.clear();
    }
    // Lets the synchronisation running in the background end.
    void settle() {
        QCoreApplication::processEvents();  // a synchronisation asked for starts
        // Waits at most 30 seconds, handling events in 20 ms slices so background results can
        // reach the window. A synchroniser still busy after that fails the check rather than
        // hanging the test.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!form().labSynchroniser().idle() && std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(form().labSynchroniser().idle());
    }
    MainWindow& form() { return program->form(); }
    Table& gain() { return program->dataModule().gainData; }
    void trigger(const char* action) { form().findChild<QAction*>(action)->trigger(); }

    // File, Add Data of the workbook's sheet 2 for the instrument in row `instrument`.
    void addData(const std::filesystem::path& workbook, int instrument) {
        // Rows count from 0 in the instrument choice: 1 is Neptune, and 2 is the instrument a test
        // adds after Triton and Neptune.
        form().definitionContents()->instrumentChoice().chooseRow(instrument);
        workbooks->answer = WorkbookChoice{workbook, 11};
        QTimer::singleShot(0, [this] {
            auto* dialog = form().findChild<SheetImportDialog*>("fmSheetImport");
            ASSERT_NE(dialog, nullptr);
            // Index 1 is sheet 2, "Gains".
            dialog->findChild<QComboBox*>("cbSheetName")->setCurrentIndex(1);
            dialog->findChild<QPushButton*>("bbImport")->click();
        });
        trigger("AddData1");
        // Add Data also starts a synchronisation, so addData returns only after that has ended.
        settle();
    }
    QString lastMessage() const {
        // Returns an empty text when no box was shown, so a comparison fails instead of reading
        // past the end.
        return messages.boxes.empty() ? QString() : messages.boxes.back().text;
    }
    QStringList instrumentBox() {
        auto* box = form().findChild<QComboBox*>("cbInstruments");
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts.push_back(box->itemText(i));
        return texts;
    }

    ScratchMachine machine;
    RecordingMessageBoxes messages;
    Settings settings;
    TableFiles files{'.'};
    std::unique_ptr<Program> program;
    AnsweringFileDialog* workbooks = nullptr;
};

class LabWindow : public testing::Test {
  protected:
    // Each test gets a fresh database, so every count starts from an empty lab.
    void SetUp() override { database = lab::testing::freshDatabase(); }
    std::string database;
    ScratchFolder folder{"varnello-lab-window"};
};

TEST_F(LabWindow, TheConnectionIsTestedAndStoredInTheSettingsFile) {
    // There is no connection yet, so Get Lab History stays off until one is stored.
    Pc pc("");
    EXPECT_FALSE(pc.form().findChild<QAction*>("GetLabHistory1")->isEnabled());
    // The password comes from a password file, as the settings file keeps none.
    writeFile(folder / "pgpass", "*:*:*:lab_writer:lab_writer-secret\n");
    // The client library ignores a password file that others can read, so access is limited to the
    // owner.
    std::filesystem::permissions(folder / "pgpass", std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_write);
    const std::string connection = "host=" + lab::testing::clusterFolder() + " dbname=" + database +
                                   " user=lab_writer passfile=" + (folder / "pgpass").string();
    QString report;
    // The dialog runs modally inside the action. The timer fills it in, presses Test, reads the
    // report and confirms with OK.
    QTimer::singleShot(0, [&] {
        auto* dialog = pc.form().findChild<QDialog*>("fmLabDatabase");
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>("edLabConnection")
            ->setText(QString::fromStdString(connection));
        dialog->findChild<QPushButton*>("btLabTest")->click();
        report = dialog->findChild<QLabel*>("lbLabTest")->text();
        dialog->findChild<QDialogButtonBox*>("bbLabDatabase")
            ->button(QDialogButtonBox::Ok)
            ->click();
    });
    pc.trigger("LabDatabase1");
    EXPECT_TRUE(report.contains("Server: PostgreSQL 1")) << report.toStdString();
    const QString known = QString::number(lab::knownSchemaVersion());
    EXPECT_TRUE(
        report.contains(QStringLiteral("Schema: version %1 (this program: %1)").arg(known)));
    EXPECT_TRUE(report.contains("Your rights: read and write"));
    EXPECT_TRUE(pc.messages.boxes.empty());
    // The stored line must hold the connection exactly as typed, directly under the section
    // header.
    EXPECT_NE(
        fileText(pc.machine.dir / "Varnello.INI").find("[Lab database]\nConnection=" + connection),
        std::string::npos);
    EXPECT_TRUE(pc.form().findChild<QAction*>("GetLabHistory1")->isEnabled());
}

TEST_F(LabWindow, AConnectionStringWithAPasswordOrThatDoesNotReadIsNotStored) {
    Pc pc("");
    const struct {
        const char* connection;
        const char* message;
    } cases[] = {
        {"host=db dbname=gains user=tri password=secret", "The connection string holds a password"},
        {"postgresql://tri:secret@db/gains", "The connection string holds a password"},
        {"host=db password='secret", "The connection string does not read: unterminated quoted"},
    };
    // Each case opens the dialog anew and accepts it without testing the connection first.
    for (const auto& c : cases) {
        const char* connection = c.connection;
        // The lambda captures `connection` by reference, which holds because the timer fires
        // during this iteration's trigger.
        QTimer::singleShot(0, [&] {
            auto* dialog = pc.form().findChild<QDialog*>("fmLabDatabase");
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QLineEdit*>("edLabConnection")->setText(connection);
            dialog->accept();
        });
        pc.trigger("LabDatabase1");
        ASSERT_FALSE(pc.messages.boxes.empty());
        EXPECT_EQ(pc.messages.boxes.back().kind, MessageKind::Error);
        EXPECT_TRUE(pc.lastMessage().startsWith(c.message)) << pc.lastMessage().toStdString();
        // No rejected string may leave its password text in the settings file, and Get Lab History
        // must stay off after each case.
        EXPECT_EQ(fileText(pc.machine.dir / "Varnello.INI").find("secret"), std::string::npos)
            << connection;
        EXPECT_FALSE(pc.form().findChild<QAction*>("GetLabHistory1")->isEnabled());
    }
}

TEST_F(LabWindow, TwoPcsAddTheirInstrumentsAndEachGetsBoth) {
    // Both PCs share one lab as the same writing user.
    const std::string lab = connectionOf(database, "lab_writer");
    Pc first(lab), second(lab);
    const auto workbook = writeGainWorkbook(folder.path(), 3);
    // The built-in readings gave way to what the lab held at start-up: nothing.
    ASSERT_EQ(first.gain().rowCount(), 0u);

    first.addData(workbook, 1);  // Neptune
    EXPECT_EQ(first.lastMessage(), "30 records added, 0 updated, 0 unchanged.");
    EXPECT_EQ(first.gain().rowCount(), 30u);

    // The second PC's instrument is one the first does not know yet.
    Table& specs = second.program->dataModule().massSpecs;
    // Xenon is known only to the second PC. The first PC learns it from the lab later, as its "1
    // instruments added" shows.
    specs.append();
    specs.setString(0, "XEN");
    specs.setString(1, "Xenon");
    specs.post();
    second.addData(workbook, 2);
    EXPECT_EQ(second.lastMessage(), "30 records added, 0 updated, 0 unchanged.");
    // Adding the same 30 readings again finds all of them unchanged, so records are matched rather
    // than appended twice.
    second.addData(workbook, 2);
    EXPECT_EQ(second.lastMessage(), "0 records added, 0 updated, 30 unchanged.");
    // The synchronisation after Add Data brought the first PC's records too.
    EXPECT_EQ(second.gain().rowCount(), 60u);

    // The first PC gets the second's 30 Xenon readings and finds its own 30 unchanged.
    first.trigger("GetLabHistory1");
    EXPECT_EQ(first.lastMessage(),
              "Lab history: 30 records added, 0 updated, 30 unchanged. 1 instruments added, 0 "
              "updated.");
    EXPECT_EQ(first.gain().rowCount(), 60u);
    EXPECT_EQ(first.instrumentBox(),
              (QStringList{"All instruments", "Triton", "Neptune", "Xenon"}));
    second.trigger("GetLabHistory1");
    EXPECT_EQ(second.lastMessage(),
              "Lab history: 0 records added, 0 updated, 60 unchanged. 0 instruments added, 0 "
              "updated.");
    EXPECT_EQ(second.gain().rowCount(), 60u);
}

TEST_F(LabWindow, APasswordIsAskedOnceAndKeptForTheRun) {
    const std::string folder = lab::testing::clusterFolder();
    // The password file named here does not exist, so the prompt set below is the only source of a
    // password. The explicit port appears in the server text the prompt receives.
    Pc pc("host=" + folder + " port=5432 dbname=" + database +
          " user=lab_writer passfile=" + (this->folder / "none").string());
    std::vector<QString> asked;
    QString answer = "wrong";
    // The prompt records the server it is asked about and answers with whatever `answer` holds at
    // that moment.
    pc.form().labSession().setPasswordPrompt([&](QWidget*, const QString& server) {
        asked.push_back(server);
        return std::optional(answer);
    });
    pc.trigger("GetLabHistory1");
    ASSERT_EQ(asked.size(), 1u);
    // The server text reads as database, " on ", host folder, colon, port.
    EXPECT_EQ(asked[0].toStdString(), database + " on " + folder + ":5432");
    EXPECT_EQ(pc.messages.boxes.back().kind, MessageKind::Error);
    EXPECT_TRUE(pc.lastMessage().contains("password authentication failed"));

    answer = "lab_writer-secret";
    pc.trigger("GetLabHistory1");
    EXPECT_EQ(asked.size(), 2u);  // the wrong one was forgotten
    EXPECT_EQ(pc.lastMessage(),
              "Lab history: 0 records added, 0 updated, 0 unchanged. 0 instruments added, 0 "
              "updated.");
    // A third run asks nothing: the accepted password is kept for the rest of the run but never
    // written to the settings file.
    pc.trigger("GetLabHistory1");
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(fileText(pc.machine.dir / "Varnello.INI").find("secret"), std::string::npos);
}

TEST_F(LabWindow, AReadOnlyUserCannotAddDataAndTheGainTableStaysAsItWas) {
    // lab_reader can read the lab but lacks the writing right named in the error below.
    Pc pc(connectionOf(database, "lab_reader"));
    const size_t before = pc.gain().rowCount();
    pc.addData(writeGainWorkbook(folder.path(), 3), 1);
    ASSERT_EQ(pc.messages.boxes.size(), 1u);
    EXPECT_EQ(pc.messages.boxes[0].kind, MessageKind::Error);
    EXPECT_TRUE(pc.lastMessage().contains("refused the change")) << pc.lastMessage().toStdString();
    EXPECT_TRUE(pc.lastMessage().contains("varnello_write"));
    // The import the lab refused is not kept locally either.
    EXPECT_EQ(pc.gain().rowCount(), before);
}

// Two PCs' windows on one lab: an edit saved on one reaches the other, an edit of a record
// changed meanwhile lists a conflict, and without the server the changes wait.
TEST_F(LabWindow, EditsTravelBetweenPcsAndAConflictIsListed) {
    const std::string lab = connectionOf(database, "lab_writer");
    Pc a(lab), b(lab);
    // The status label shows the outcome of the last synchronisation.
    const auto status = [](Pc& pc) { return pc.form().findChild<QLabel*>("lbLabStatus")->text(); };
    a.addData(writeGainWorkbook(folder.path(), 3), 1);
    EXPECT_TRUE(status(a).startsWith("Lab: synchronised ")) << status(a).toStdString();
    const auto save = [](Pc& pc) {
        // Saving to file also starts a synchronisation, which settle waits out before the checks.
        pc.form().findChild<QPushButton*>("bSaveToFile")->click();
        pc.settle();
    };
    // Field 3 holds the gain value.
    const auto setValue = [](Pc& pc, size_t position, double value) {
        pc.gain().moveTo(position);
        pc.gain().edit();
        pc.gain().setFloat(3, value);
        pc.gain().post();
    };
    const auto valueAt = [](Pc& pc, size_t position) {
        pc.gain().moveTo(position);
        return pc.gain().asFloat(3);
    };

    // Before this, the second PC had synchronised only at start-up, when the lab was still empty.
    b.trigger("Synchronise1");
    EXPECT_EQ(b.lastMessage(),
              "Synchronised with the lab database.\nSent: 0 added, 0 updated, 0 unchanged, 0 "
              "edited, 0 deleted; conflicts: 0.\nReceived: 30 added, 0 updated, 0 deleted.");
    ASSERT_EQ(b.gain().rowCount(), 30u);

    setValue(a, 0, 2.5);
    save(a);
    b.trigger("Synchronise1");
    EXPECT_TRUE(b.lastMessage().endsWith("Received: 0 added, 1 updated, 0 deleted."));
    EXPECT_EQ(valueAt(b, 0), 2.5);

    // Both change one record: the second to synchronise gets the list, the lab keeps the first.
    setValue(a, 0, 3.5);
    setValue(b, 0, 4.5);
    save(a);
    save(b);
    // a saved first, so b's save finds the record already changed in the lab and counts one
    // conflict.
    EXPECT_EQ(status(b), "Lab: 1 conflict");
    auto* conflicts = b.form().findChild<QDialog*>("fmLabConflicts");
    ASSERT_NE(conflicts, nullptr);
    auto* list = conflicts->findChild<QTableWidget*>("sgLabConflicts");
    ASSERT_EQ(list->rowCount(), 1);
    // Columns checked: 0 the machine, 3 this PC's value, 4 the lab's value, 5 the user who saved
    // the lab's value.
    EXPECT_EQ(list->item(0, 0)->text(), "NEP");
    EXPECT_EQ(list->item(0, 3)->text(), "4.5");
    EXPECT_EQ(list->item(0, 4)->text(), "3.5");
    EXPECT_EQ(list->item(0, 5)->text(), "lab_writer");
    // The lab's value replaces b's local edit.
    EXPECT_EQ(valueAt(b, 0), 3.5);
    conflicts->close();

    // What the lab sends waits while a record is being edited, and comes once it is posted.
    setValue(a, 2, 6.5);
    save(a);
    // Record 3 is left in Edit state, so the incoming change to record 2 must wait.
    b.gain().moveTo(3);
    b.gain().edit();
    b.gain().setFloat(3, 7.5);
    b.form().labSynchroniser().startInBackground();
    // Waits up to 100 × 20 ms for the status to leave "synchronising…", then 300 ms more, in which
    // an incoming change would have been applied had it not been held back.
    for (int i = 0; i < 100 && b.form().labSynchroniser().statusText() == "Lab: synchronising…";
         ++i)
        QTest::qWait(20);
    QTest::qWait(300);
    EXPECT_EQ(b.gain().state(), TableState::Edit);
    EXPECT_FALSE(b.form().labSynchroniser().idle());
    EXPECT_NE(b.gain().asFloatInRecord(2, 3), 6.5);  // read without ending the edit
    // Posting ends the edit. The held-back change then lands, and both the received 6.5 and the
    // local 7.5 are kept.
    b.gain().post();
    b.settle();
    EXPECT_EQ(valueAt(b, 2), 6.5);
    EXPECT_EQ(valueAt(b, 3), 7.5);

    // No server: the change waits, and goes with the next synchronisation that reaches it.
    b.form().labSession().setConnection("host=" + folder.path().string() + "/none dbname=x");
    setValue(b, 1, 5.5);
    save(b);
    // The edit posted after the last exchange waits too.
    EXPECT_EQ(status(b), "Lab: offline, 2 changes to send");
    // With the lab reachable again, the next synchronisation sends both waiting edits.
    b.form().labSession().setConnection(lab);
    b.trigger("Synchronise1");
    EXPECT_TRUE(b.lastMessage().contains("2 edited")) << b.lastMessage().toStdString();
    EXPECT_TRUE(status(b).startsWith("Lab: synchronised "));
}

// The service log goes with the gain table: an event saved in one PC's Service Log window
// reaches the other with File, Synchronise and a third at start-up, and a note changed on two
// PCs lists a conflict that the lab wins.
TEST_F(LabWindow, ServiceEventsTravelAndAConflictIsListed) {
    const std::string lab = connectionOf(database, "lab_writer");
    Pc a(lab), b(lab);
    const auto status = [](Pc& pc) { return pc.form().findChild<QLabel*>("lbLabStatus")->text(); };
    const auto log = [](Pc& pc) -> Table& { return pc.program->dataModule().serviceLog; };
    // events turns a PC's service log into event data, so two PCs can be compared by content.
    const auto events = [&](Pc& pc) { return lab::eventsOf(lab::eventRecordsOf(log(pc))); };
    // Each save edits the note (field 4) of the first event, opens the Service Log window and
    // presses its Save, which starts a synchronisation.
    const auto saveLog = [&](Pc& pc, const char* note) {
        log(pc).first();
        log(pc).edit();
        log(pc).setString(4, note);
        log(pc).post();
        pc.trigger("ServiceLog1");
        pc.form().serviceLogWindow()->findChild<QPushButton*>("btnSaveServiceLog")->click();
        pc.settle();
    };
    // Fields: 0 machine, 1 amplifier, 2 date and time, 3 event, 4 note.
    log(a).append();
    log(a).setString(0, "TRI");
    log(a).setInteger(1, 3);
    log(a).setDateTime(2, 45'352.5);
    log(a).setString(3, "Board change");
    log(a).post();
    saveLog(a, "new board");
    EXPECT_TRUE(status(a).startsWith("Lab: synchronised ")) << status(a).toStdString();

    b.trigger("Synchronise1");
    // The service log part of the report follows the gain part, so only the end of the message is
    // checked.
    EXPECT_TRUE(b.lastMessage().endsWith(
        "\nService log: sent 0 added, 0 updated, 0 unchanged, 0 edited, 0 deleted; conflicts: "
        "0.\nReceived: 1 added, 0 updated, 0 deleted."))
        << b.lastMessage().toStdString();
    ASSERT_EQ(events(b).size(), 1u);
    EXPECT_EQ(events(b), events(a));
    // A third PC, started only now, gets the event through its start-up synchronisation.
    Pc c(lab);
    EXPECT_EQ(events(c), events(a));

    // a saves "first" before b saves "second", so b gets the conflict and the lab keeps "first".
    saveLog(a, "first");
    saveLog(b, "second");
    EXPECT_EQ(status(b), "Lab: 1 conflict");
    auto* conflicts = b.form().findChild<QDialog*>("fmLabConflicts");
    ASSERT_NE(conflicts, nullptr);
    // With only service events in conflict, the gain conflict grid is not created at all.
    EXPECT_EQ(conflicts->findChild<QTableWidget*>("sgLabConflicts"), nullptr);
    auto* list = conflicts->findChild<QTableWidget*>("sgLabEventConflicts");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rowCount(), 1);
    // Columns checked: 0 machine, 3 event, 4 b's note, 5 the lab's note.
    EXPECT_EQ(list->item(0, 0)->text(), "TRI");
    EXPECT_EQ(list->item(0, 3)->text(), "Board change");
    EXPECT_EQ(list->item(0, 4)->text(), "second");
    EXPECT_EQ(list->item(0, 5)->text(), "first");
    EXPECT_EQ(events(b), events(a));
    EXPECT_EQ(events(b).begin()->second, "first");
}

// The server: a Unix socket where a server would listen, that takes connections and never
// answers.
TEST_F(LabWindow, CancelEndsTheWaitForASilentServer) {
    // A listening socket that never accepts lets the client connect and then wait for a reply that
    // never comes.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    (folder / ".s.PGSQL.5432").string().copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 4), 0);

    // connect_timeout=60 would make the wait last up to a minute; the check below needs Cancel to
    // end it within 10 seconds. Start-up settling is off, so the constructor does not wait on this
    // server.
    Pc pc("host=" + folder.path().string() + " dbname=gains user=x connect_timeout=60", false);
    bool cancelled = false;
    // The callback polls every 20 ms until the progress dialog appears, then presses its button.
    // It captures itself by reference, so it must outlive the wait, as it does within this scope.
    std::function<void()> cancelWhenShown = [&] {
        if (auto* progress = pc.form().findChild<QProgressDialog*>("LabProgress")) {
            progress->findChild<QPushButton*>()->click();
            cancelled = true;
        } else {
            QTimer::singleShot(20, cancelWhenShown);
        }
    };
    QTimer::singleShot(200, cancelWhenShown);
    const auto start = std::chrono::steady_clock::now();
    // trigger runs the connection wait with the progress dialog showing and returns once Cancel
    // ends it.
    pc.trigger("GetLabHistory1");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(cancelled);
    // A cancelled wait is reported as a notice, not an error.
    EXPECT_EQ(pc.messages.boxes.back().kind, MessageKind::Notice);
    EXPECT_TRUE(pc.lastMessage().startsWith("Cancelled: no connection was made"));
    ::close(fd);
}

}  // namespace
}  // namespace varnello
