/*
 * Tests the toolbar of table-navigation buttons bound to the data source of the instrument table.
 * The fixture creates its navigator only in bind, so a test can fill or position the table first.
 * Every message box goes to AnsweringBoxes, which records it and answers confirmations. Tests that
 * need their own module or answer build a local navigator instead. The checks cover layout and
 * focus, which buttons are enabled as the table's position and state change, what each button
 * does, the delete confirmation, and the errors that Delete and Refresh report.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

#include "datastore/DataModule.h"
#include "shell/ShellTestSupport.h"
#include "shell/TableNavigator.h"

namespace varnello {
namespace {

using testing_support::RecordingMessageBoxes;

// Records every box and answers a confirmation as told.
class AnsweringBoxes : public RecordingMessageBoxes {
  public:
    bool show(MessageKind kind, const QString& caption, const QString& text) override {
        RecordingMessageBoxes::show(kind, caption, text);
        // Boxes other than Confirm always return true; only a Confirm box returns the configured
        // answer, so a false answer makes the navigator's delete confirmation decline.
        return kind != MessageKind::Confirm || answer;
    }
    // Defaults to true, so the fixture's navigator goes ahead with every confirmation unless a
    // test changes it.
    bool answer = true;
};

// Each call appends, fills both fields by name and posts, so it adds one row in browse state and
// one entry to the change log.
void appendInstrument(Table& table, const char* id, const char* name) {
    table.append();
    table.setString(table.fieldByName("MachineID"), id);
    table.setString(table.fieldByName("Machine"), name);
    table.post();
}

// The names of a navigator's enabled buttons, in order.
QString enabledNames(const TableNavigator& navigator) {
    QStringList names;
    // The expected strings assume findChildren lists the buttons in the navigator's layout order;
    // disabled buttons are skipped, so a result with no enabled buttons is an empty string.
    for (QToolButton* button : navigator.findChildren<QToolButton*>()) {
        if (button->isEnabled()) names << button->objectName();
    }
    return names.join(' ');
}

// A navigator on the instrument table of a data module built without files; that table starts
// empty, with an empty change log.
class Navigator : public testing::Test {
  protected:
    // The application is made sure of before bind or any test creates a navigator widget.
    Navigator() { testing_support::ensureApplication(); }

    // The navigator takes the data source, not the table. Binding after the table is filled lets a
    // test check the starting enabled state, and the navigator is shown before any click.
    void bind(std::vector<NavigatorButton> buttons = TableNavigator::allButtons()) {
        nav = std::make_unique<TableNavigator>(&dm.massSpecsSource, &messages, buttons);
        nav->show();
    }
    void addThree() {
        appendInstrument(specs, "TRI", "Triton");
        appendInstrument(specs, "NEP", "Neptune");
        appendInstrument(specs, "TIT", "Titan");
    }
    QString enabledButtons() const { return enabledNames(*nav); }
    void click(NavigatorButton kind) { QTest::mouseClick(nav->button(kind), Qt::LeftButton); }
    QString lastBoxText() const {
        return messages.boxes.empty() ? QString() : messages.boxes.back().text;
    }

    DataModule dm{"/nonexistent/tables", nullptr, nullptr};
    // A reference into dm, so it must stay declared after dm; tests change the table through it
    // without going through the navigator.
    Table& specs = dm.massSpecs;
    AnsweringBoxes messages;
    // Members are destroyed in reverse order of declaration, so declaring nav last destroys the
    // navigator before the message recorder and the data module it points to.
    std::unique_ptr<TableNavigator> nav;  // goes before the data module
};

// Ten buttons share 240 pixels, so each is 24 wide: button i starts at x = 24 * i, and Refresh, at
// index 9, starts at 216.
TEST_F(Navigator, TenButtonsShareTheWidthAndTakeNoFocus) {
    bind();
    nav->resize(240, 25);
    const QStringList expected = {"First",  "Prior", "Next", "Last",   "Insert",
                                  "Delete", "Edit",  "Post", "Cancel", "Refresh"};
    const auto buttons = nav->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), expected.size());
    EXPECT_EQ(nav->focusPolicy(), Qt::NoFocus);
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(expected[i].toStdString());
        EXPECT_EQ(buttons[i]->objectName(), expected[i]);
        EXPECT_EQ(buttons[i]->toolTip(), expected[i]);
        EXPECT_FALSE(buttons[i]->icon().isNull());
        EXPECT_EQ(buttons[i]->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(buttons[i]->geometry(), QRect(24 * static_cast<int>(i), 0, 24, 25));
    }
}

TEST_F(Navigator, FiveButtonVariantShowsOnlyItsButtonsInTheFixedOrder) {
    // The buttons are asked for out of order, yet they are laid out in the fixed order; five
    // buttons in 120 pixels are 24 wide each, so Delete, fifth, starts at x = 96.
    bind({NavigatorButton::Delete, NavigatorButton::First, NavigatorButton::Prior,
          NavigatorButton::Next, NavigatorButton::Last});
    nav->resize(120, 25);
    QStringList names;
    for (QToolButton* button : nav->findChildren<QToolButton*>())
        names << button->objectName();
    EXPECT_EQ(names.join(' '), "First Prior Next Last Delete");
    // A button that was not asked for is never created, and button() returns nullptr for it.
    EXPECT_EQ(nav->button(NavigatorButton::Insert), nullptr);
    EXPECT_EQ(nav->button(NavigatorButton::Delete)->geometry(), QRect(96, 0, 24, 25));

    // The rows arrive after binding, so the navigator learns of them only through table events; on
    // the middle row all five buttons are enabled.
    addThree();
    specs.moveTo(1);
    EXPECT_EQ(enabledButtons(), "First Prior Next Last Delete");
}

// Each case changes a table of three rows behind the navigator's back; the buttons follow its
// events.
TEST_F(Navigator, EnabledStatesFollowTheTable) {
    struct Case {
        const char* name;
        std::function<void(Table&)> change;
        const char* enabled;
    };
    // Each case names a change, applies it to the table and lists the buttons expected to be
    // enabled, in layout order.
    const std::vector<Case> cases = {
        {"empty table", [](Table& t) { t.emptyTable(); }, "Insert Edit Refresh"},
        {"first row", [](Table& t) { t.first(); }, "Next Last Insert Delete Edit Refresh"},
        {"middle row", [](Table& t) { t.moveTo(1); },
         "First Prior Next Last Insert Delete Edit Refresh"},
        {"last row", [](Table& t) { t.last(); }, "First Prior Insert Delete Edit Refresh"},
        {"editing the middle row",
         [](Table& t) {
             t.moveTo(1);
             t.edit();
         },
         "First Prior Next Last Insert Delete Post Cancel Refresh"},
        {"inserting before the first row",
         [](Table& t) {
             t.first();
             t.insert();
         },
         "Next Last Insert Delete Post Cancel Refresh"},
        {"inserting before the last row",
         [](Table& t) {
             t.last();
             t.insert();
         },
         "First Prior Next Last Insert Delete Post Cancel Refresh"},
        {"appending after the last row", [](Table& t) { t.append(); },
         "First Prior Insert Delete Post Cancel Refresh"},
        {"inserting into an empty table",
         [](Table& t) {
             t.emptyTable();
             t.insert();
         },
         "Insert Delete Post Cancel Refresh"},
        {"closed table", [](Table& t) { t.close(); }, ""},
    };
    // Each case gets a fresh module and navigator, so no case inherits another's position or
    // state; the navigator is built after the three rows, so only the case's change differs
    // between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataModule module("/nonexistent/tables", nullptr, nullptr);
        appendInstrument(module.massSpecs, "TRI", "Triton");
        appendInstrument(module.massSpecs, "NEP", "Neptune");
        appendInstrument(module.massSpecs, "TIT", "Titan");
        // Built with the default set of buttons and never shown; the enabled states are read
        // without display.
        TableNavigator navigator(&module.massSpecsSource, &messages);
        c.change(module.massSpecs);
        EXPECT_EQ(enabledNames(navigator), c.enabled);
    }
}

// Positions count from zero, so Last on three rows gives 2.
TEST_F(Navigator, ButtonsBrowseAndEditTheTable) {
    addThree();
    bind();
    click(NavigatorButton::Last);
    EXPECT_EQ(specs.position(), 2u);
    click(NavigatorButton::Prior);
    EXPECT_EQ(specs.position(), 1u);
    click(NavigatorButton::First);
    EXPECT_EQ(specs.position(), 0u);
    click(NavigatorButton::Next);
    EXPECT_EQ(specs.position(), 1u);

    // Inserting at position 1 and posting gives four rows with the new row current, which is why
    // Machine then reads Nereid.
    click(NavigatorButton::Insert);
    EXPECT_EQ(specs.state(), TableState::Insert);
    specs.setString(specs.fieldByName("Machine"), "Nereid");
    click(NavigatorButton::Post);
    EXPECT_EQ(specs.recordCount(), 4u);
    EXPECT_EQ(specs.asString(specs.fieldByName("Machine")), "Nereid");

    click(NavigatorButton::Edit);
    EXPECT_EQ(specs.state(), TableState::Edit);
    specs.setString(specs.fieldByName("Machine"), "Proteus");
    // Cancel throws away the unposted Proteus and restores the posted value; none of these actions
    // shows a box.
    click(NavigatorButton::Cancel);
    EXPECT_EQ(specs.state(), TableState::Browse);
    EXPECT_EQ(specs.asString(specs.fieldByName("Machine")), "Nereid");
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(Navigator, DeleteAsksAndDeletesOnlyOnOk) {
    // Runs once answering OK and once answering Cancel, each with its own module and box recorder.
    for (const bool answer : {true, false}) {
        SCOPED_TRACE(answer ? "OK" : "Cancel");
        DataModule module("/nonexistent/tables", nullptr, nullptr);
        appendInstrument(module.massSpecs, "TRI", "Triton");
        appendInstrument(module.massSpecs, "NEP", "Neptune");
        // TRI is current, so OK deletes it and leaves NEP current in field 0; Cancel keeps both
        // rows with TRI current.
        module.massSpecs.first();
        AnsweringBoxes boxes;
        boxes.answer = answer;
        TableNavigator navigator(&module.massSpecsSource, &boxes);
        navigator.show();
        QTest::mouseClick(navigator.button(NavigatorButton::Delete), Qt::LeftButton);

        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].kind, MessageKind::Confirm);
        EXPECT_EQ(boxes.boxes[0].caption, "Confirm");
        EXPECT_EQ(boxes.boxes[0].text, "Delete record?");
        EXPECT_EQ(module.massSpecs.recordCount(), answer ? 1u : 2u);
        EXPECT_EQ(module.massSpecs.asString(0), answer ? "NEP" : "TRI");
    }
}

TEST_F(Navigator, DeleteWhileInsertingDropsTheNewRow) {
    addThree();
    specs.moveTo(1);
    bind();
    click(NavigatorButton::Insert);
    // Delete during an insert only drops the unposted row: the table is back to browse with three
    // rows, and no delete is logged.
    click(NavigatorButton::Delete);
    EXPECT_EQ(specs.state(), TableState::Browse);
    EXPECT_EQ(specs.recordCount(), 3u);
    EXPECT_EQ(specs.store().changeLog().size(), 3u);  // the three inserts, no delete
    EXPECT_EQ(enabledButtons(), "First Prior Next Last Insert Delete Edit Refresh");
}

TEST_F(Navigator, ActionErrorsGoToTheDefaultErrorBox) {
    bind();
    // Called directly, although Delete is disabled on an empty table. The default answer confirms,
    // so the table's own error appears as the second box, after the confirmation.
    nav->runAction(NavigatorButton::Delete);  // confirmed, on an empty table
    ASSERT_EQ(messages.boxes.size(), 2u);
    EXPECT_EQ(messages.boxes[1].kind, MessageKind::Error);
    EXPECT_EQ(messages.boxes[1].caption, "Varnello");
    EXPECT_EQ(messages.boxes[1].text, "Cannot perform this operation on an empty dataset.");
}

// Refresh fails either way; the message tells whether the change log holds entries.
TEST_F(Navigator, RefreshTellsWhetherTheTableHoldsLoggedChanges) {
    const QString missing = "cdsMassSpecs: Missing data provider or data packet.";
    const QString apply = "cdsMassSpecs: Must apply updates before refreshing data.";
    bind();
    click(NavigatorButton::Refresh);
    EXPECT_EQ(lastBoxText(), missing);
    EXPECT_EQ(messages.boxes.back().kind, MessageKind::Error);

    addThree();
    click(NavigatorButton::Refresh);
    EXPECT_EQ(lastBoxText(), apply);

    // Emptying the table also leaves the change log empty, so Refresh falls back to the first
    // message.
    specs.emptyTable();
    click(NavigatorButton::Refresh);
    EXPECT_EQ(lastBoxText(), missing);
    // Three clicks give three boxes; Refresh asks no confirmation.
    EXPECT_EQ(messages.boxes.size(), 3u);
}

TEST_F(Navigator, RefreshEndsTheEditWithoutMoving) {
    addThree();
    specs.moveTo(1);
    bind();

    // An insert that was never changed is dropped by Refresh, and the cursor stays at position 1.
    click(NavigatorButton::Insert);  // never changed: dropped
    click(NavigatorButton::Refresh);
    EXPECT_EQ(specs.state(), TableState::Browse);
    EXPECT_EQ(specs.recordCount(), 3u);
    EXPECT_EQ(specs.position(), 1u);

    click(NavigatorButton::Edit);  // changed: posted
    specs.setString(specs.fieldByName("Machine"), "Nereid");
    // The changed edit is posted first, growing the log from three entries to four, and then the
    // refresh itself fails with the apply message.
    click(NavigatorButton::Refresh);
    EXPECT_EQ(specs.state(), TableState::Browse);
    EXPECT_EQ(specs.position(), 1u);
    EXPECT_EQ(specs.store().changeLog().size(), 4u);
    EXPECT_EQ(lastBoxText(), "cdsMassSpecs: Must apply updates before refreshing data.");
    // The edit has ended, so Post and Cancel are disabled again.
    EXPECT_EQ(enabledButtons(), "First Prior Next Last Insert Delete Edit Refresh");
}

}  // namespace
}  // namespace varnello
