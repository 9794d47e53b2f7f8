/*
 * Drives the service log window of a program run against a scratch machine folder. The fixture
 * starts the program with its window active, opens the log through the ServiceLog1 action, and
 * types into grid cells one key at a time, so every edit passes through the same editors an
 * operator uses. One test enters an event, saves it and reads the file back into a separate table.
 * The other sends the same impossible date to the Gain Data tab and to the service log, and
 * requires that both refuse it alike.
 */
#include "shell/ServiceLogWindow.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "datastore/DataModule.h"
#include "datastore/Schemas.h"
#include "shell/LookupComboBox.h"
#include "shell/ProgramTestSupport.h"
#include "shell/TableNavigator.h"

namespace varnello {
namespace {

class ServiceLog : public testing_support::ProgramTest {
  protected:
    void startActive() {
        // Destroys any earlier program before starting a new one. This keeps a single main window
        // alive, and lets each case of the date test begin from a fresh run.
        program.reset();
        program = start();
        // Key clicks are delivered to the focus widget, and that only works once the window is
        // active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&program->form()));
    }
    // The program with its window active and View, Service Log chosen.
    ServiceLogWindow& open() {
        // Called before the action is triggered, so the window being opened has an active, shown
        // main form as its parent.
        startActive();
        program->form().findChild<QAction*>("ServiceLog1")->trigger();
        ServiceLogWindow* window = program->form().serviceLogWindow();
        EXPECT_NE(window, nullptr);
        // The typing helper sends keys to QApplication::focusWidget(), so the service log window
        // itself must be the active one before anything is typed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }));
        return *window;
    }
    // Typing into a cell of a grid, as the operator does.
    static void typeInto(QWidget& window, const char* grid, int row, int column, const char* text) {
        // Focus goes to the grid first and then the cell becomes current, so the first typed key
        // lands in that cell.
        auto& view = *window.findChild<QAbstractItemView*>(grid);
        view.setFocus();
        view.setCurrentIndex(view.model()->index(row, column));
        // The focus widget is looked up again for every character. The first key can open an
        // in-place editor that takes focus, and the following keys must go to that editor rather
        // than to the grid.
        for (const char* c = text; *c != 0; ++c)
            QTest::keyClick(QApplication::focusWidget(), *c);
    }
    static void click(QWidget& window, const char* button) {
        QTest::mouseClick(window.findChild<QPushButton*>(button), Qt::LeftButton);
    }

    // Replaced on each startActive. References returned by open() point into this program's
    // window.
    std::unique_ptr<Program> program;
};

TEST_F(ServiceLog, AnEventEnteredInTheGridIsSavedToTheServiceLogFile) {
    ServiceLogWindow& window = open();
    EXPECT_EQ(window.objectName(), "fmServiceLog");
    EXPECT_EQ(window.windowTitle(), "Service Log");
    EXPECT_EQ(window.parent(), &program->form());
    program->form().findChild<QAction*>("ServiceLog1")->trigger();
    // A second trigger must reuse the window already open, so the pointer it returns stays equal
    // to the first.
    EXPECT_EQ(program->form().serviceLogWindow(), &window) << "raised, not opened twice";

    // Insert gives a new row 0, which the typed cells of columns 1 to 4 then fill.
    window.findChild<TableNavigator*>("DBNavigatorServiceLog")->runAction(NavigatorButton::Insert);
    typeInto(window, "DBGridServiceLog", 0, 1, "3");
    typeInto(window, "DBGridServiceLog", 0, 2, "14/03/2024 09:30:00");
    typeInto(window, "DBGridServiceLog", 0, 3, "resistor swap");
    typeInto(window, "DBGridServiceLog", 0, 4, "board 3 new");
    // Row 1 of the instrument list is Neptune, so column 0 of the event is expected to be saved as
    // "NEP".
    window.findChild<LookupComboBox*>("DBLookupComboBoxServiceLog")->chooseRow(1);  // Neptune
    click(window, "btnSaveServiceLog");
    EXPECT_TRUE(messages.boxes.empty());

    // Loads the written file into a fresh table with the service log fields. The check therefore
    // sees what reached disk, not what the live table holds.
    Table log("cdsServiceLog", serviceLogFields());
    files.load(log, machine.tables() / kServiceLogFile);
    ASSERT_EQ(log.recordCount(), 1u);
    log.first();
    const std::vector<std::string> saved = {log.asString(0), log.asString(1), log.asString(2),
                                            log.asString(3), log.asString(4)};
    // Column 0 holds the instrument key chosen in the lookup; columns 1 to 4 hold the typed texts
    // exactly as entered.
    EXPECT_EQ(saved, (std::vector<std::string>{"NEP", "3", "14/03/2024 09:30:00", "resistor swap",
                                               "board 3 new"}));

    // With no event being edited, choosing an instrument goes to its first event.
    Table& live = program->dataModule().serviceLog;
    // Appends a second event keyed TRI and posts it, leaving the cursor on row 1. Choosing Neptune
    // must then move the cursor back to row 0, where the NEP event is.
    live.append();
    live.setString(0, "TRI");
    live.post();
    ASSERT_EQ(live.position(), 1u);
    window.findChild<LookupComboBox*>("DBLookupComboBoxServiceLog")->chooseRow(1);
    EXPECT_EQ(live.position(), 0u);
    EXPECT_EQ(live.state(), TableState::Browse);

    // Binding no data module must also take down the service log window.
    program->form().bindDataModule(nullptr);
    EXPECT_EQ(program->form().serviceLogWindow(), nullptr) << "unbinding closes the window";
}

// Text that does not convert stops the save on both windows alike: the same messages, the
// editor kept open with the typed text, the file not written.
TEST_F(ServiceLog, ADateThatDoesNotConvertIsRefusedAsOnTheGainDataTab) {
    // One row per window: its navigator, its grid, the grid column of the date field, the save
    // button and the file the save writes.
    struct Case {
        const char* where;
        bool serviceLog;
        const char* navigator;
        const char* grid;
        int column;
        const char* save;
        const char* file;
    };
    // fileWritten starts as true, so a case that never sets it cannot pass as "not written".
    struct Outcome {
        QStringList messages;
        QString editorText;
        bool fileWritten = true;
    };
    const Case cases[] = {
        {"Gain Data tab", false, "DBNavigator1", "DBGrid1", 1, "bSaveToFile", kGainDataFile},
        {"service log", true, "DBNavigatorServiceLog", "DBGridServiceLog", 2, "btnSaveServiceLog",
         kServiceLogFile},
    };
    std::vector<Outcome> outcomes;
    for (const Case& c : cases) {
        // The file is removed first, so finding it afterwards can only mean this save wrote it.
        std::filesystem::remove(machine.tables() / c.file);
        QWidget* window = nullptr;
        if (c.serviceLog) {
            window = &open();
        } else {
            startActive();
            window = &program->form();
            // Switches PageControl1 to page 2, the page this case calls the Gain Data tab, so its
            // navigator and grid are the ones in use.
            window->findChild<QTabWidget*>("PageControl1")->setCurrentIndex(2);
        }
        messages.boxes.clear();  // also what ending the program before said
        window->findChild<TableNavigator*>(c.navigator)->runAction(NavigatorButton::Insert);
        // 31 February does not exist, so this text cannot convert to a date and time.
        typeInto(*window, c.grid, 0, c.column, "31/02/2024");
        click(*window, c.save);
        Outcome& outcome = outcomes.emplace_back();
        for (const auto& box : messages.boxes)
            outcome.messages << box.text;
        // After a refused save the focus should still be on the in-place editor, and its text is
        // recorded. If focus moved elsewhere, the text stays empty.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (editor != nullptr) outcome.editorText = editor->text();
        outcome.fileWritten = std::filesystem::exists(machine.tables() / c.file);
    }
    // Asserting at least one message first keeps the loop below from passing with nothing checked.
    ASSERT_FALSE(outcomes[0].messages.isEmpty());
    for (const QString& text : outcomes[0].messages)
        EXPECT_EQ(text, "'31/02/2024' is not a valid date and time.");
    EXPECT_EQ(outcomes[0].editorText, "31/02/2024");
    EXPECT_FALSE(outcomes[0].fileWritten);
    // The service log outcome must equal the Gain Data tab outcome in its messages, editor text
    // and file state.
    EXPECT_EQ(outcomes[1].messages, outcomes[0].messages);
    EXPECT_EQ(outcomes[1].editorText, outcomes[0].editorText);
    EXPECT_EQ(outcomes[1].fileWritten, outcomes[0].fileWritten);
}

}  // namespace
}  // namespace varnello
