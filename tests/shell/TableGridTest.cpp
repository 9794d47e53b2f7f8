/*
 * Tests the table grid and its navigator on the column definitions of a data module with built-in
 * contents, driven by key presses and mouse clicks the way an operator would. Each test checks the
 * grid's model, the row indicator marks, the table's state, position and change count, and the
 * recorded message boxes. The rules checked throughout are these: text typed into a cell reaches
 * that cell before any other table operation; text that does not convert stops the operation and
 * keeps the editor open; and a new row left unchanged is dropped. QAbstractItemModelTester makes
 * any inconsistent model signal during a test a fatal failure.
 */
#include "shell/TableGrid.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "datastore/BuiltinContents.h"
#include "datastore/DataModule.h"
#include "shell/ShellTestSupport.h"
#include "shell/TableGridModel.h"
#include "shell/TableNavigator.h"

namespace varnello {
namespace {

using testing_support::RecordingMessageBoxes;

// A grid on the column definitions of a data module with the built-in contents, in a window
// with the table's navigator and a button that can take the focus.
class Grid : public testing::Test {
  protected:
    // The window has to be active and the grid focused, because every key is sent to the focus
    // widget through keyTarget.
    Grid() {
        window.resize(600, 360);
        navigator.setGeometry(0, 0, 240, 25);
        grid.setGeometry(0, 30, 600, 300);
        elsewhere.setGeometry(0, 335, 80, 25);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        grid.setFocus();
    }

    Table& table() { return dm.logDetails; }
    QString cell(int row, int column) {
        return grid.model()->data(grid.model()->index(row, column)).toString();
    }
    QString indicator(int row) { return grid.model()->headerData(row, Qt::Vertical).toString(); }
    void goTo(int row, int column) { grid.setCurrentIndex(grid.model()->index(row, column)); }
    // Keys go where the operator's would: to the open editor, or to the grid.
    QWidget* keyTarget() {
        // While a cell editor is open it holds the focus and gets the keys; otherwise the grid
        // does.
        QWidget* focus = QApplication::focusWidget();
        return focus != nullptr ? focus : &grid;
    }
    void type(const QString& text) {
        for (const QChar c : text)
            QTest::keyClick(keyTarget(), c.toLatin1());
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(keyTarget(), key, modifiers);
    }
    QLineEdit* editor() { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }
    void click(NavigatorButton kind) { QTest::mouseClick(navigator.button(kind), Qt::LeftButton); }
    // The column letters of every record, in table order.
    QStringList letters() {
        QStringList all;
        // Column 1 is ColumnLetter; reading by row index does not move the table's current record.
        for (size_t row = 0; row < table().rowCount(); ++row)
            all << QString::fromStdString(table().asStringAt(row, 1));
        return all;
    }

    // Members are built in declaration order, so this runs first and the application object exists
    // before any widget below is constructed.
    const bool applicationReady = (testing_support::ensureApplication(), true);
    // With a folder that does not exist the tables keep their built-in contents, which gives the
    // 10 column definitions the tests expect.
    DataModule dm{"/nonexistent", nullptr, nullptr};
    RecordingMessageBoxes messages;
    QWidget window;  // owns the widgets below; goes before the data module
    // The navigator, grid and button are parented to the window, which deletes them; the
    // references name those heap objects.
    TableNavigator& navigator =
        *new TableNavigator(&dm.logDetailsSource, &messages, TableNavigator::allButtons(), &window);
    TableGrid& grid = *new TableGrid(dm.logDetailsSource, messages, &window);
    QPushButton& elsewhere = *new QPushButton(QStringLiteral("Elsewhere"), &window);
    // Declared last, so the grid and its model exist when the tester attaches to it.
    QAbstractItemModelTester tester{grid.model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal};
};

// The four columns are the table's fields in order. Only the current row, 0 at the start, carries
// the current mark in its header.
TEST_F(Grid, ShowsOneColumnPerFieldTitledWithItsNameAndMarksTheCurrentRow) {
    ASSERT_EQ(grid.model()->columnCount(), 4);
    ASSERT_EQ(grid.model()->rowCount(), 10);
    QStringList titles;
    for (int c = 0; c < 4; ++c)
        titles << grid.model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles,
              (QStringList{"SoftwareID", "ColumnLetter", "ColumnNumber", "AmplifierNumber"}));
    EXPECT_EQ(cell(0, 0), "Triton");
    EXPECT_EQ(cell(9, 1), "L");
    EXPECT_EQ(cell(9, 2), "12");
    EXPECT_EQ(indicator(0), QString(QChar(TableGridModel::kCurrentMark)));
    EXPECT_EQ(indicator(1), "");
    EXPECT_EQ(grid.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
}

// Typing Q in row 0 opens the row's edit. Return stores the cell but keeps the row open, and Down
// posts it: the state returns to Browse, the position becomes 1 and one change is counted.
TEST_F(Grid, TypingEditsTheRowAndMovingToAnotherRowPostsIt) {
    goTo(0, 1);
    type("Q");
    EXPECT_EQ(table().state(), TableState::Edit);
    EXPECT_EQ(indicator(0), QString(QChar(TableGridModel::kEditMark)));
    press(Qt::Key_Return);
    EXPECT_EQ(cell(0, 1), "Q");
    EXPECT_EQ(table().state(), TableState::Edit) << "Enter stores the cell, the row stays open";
    press(Qt::Key_Down);
    EXPECT_EQ(table().state(), TableState::Browse);
    EXPECT_EQ(table().position(), 1u);
    EXPECT_EQ(table().changesSinceOpen(), 1);
    table().first();
    EXPECT_EQ(table().asString(1), "Q");
}

// Row 2 starts as E and 5. The first Escape drops only the 7 still in the editor. The second
// abandons the whole row, bringing back E and leaving no change counted.
TEST_F(Grid, EscapeUndoesTheCellThenAbandonsTheRow) {
    goTo(2, 1);
    type("X");
    press(Qt::Key_Tab);  // stores X, moves to the next cell
    type("7");
    press(Qt::Key_Escape);
    EXPECT_EQ(cell(2, 1), "X");
    EXPECT_EQ(cell(2, 2), "5") << "the first Escape undid only the cell being typed";
    EXPECT_EQ(table().state(), TableState::Edit);
    press(Qt::Key_Escape);
    EXPECT_EQ(table().state(), TableState::Browse);
    EXPECT_EQ(cell(2, 1), "E");
    EXPECT_EQ(table().changesSinceOpen(), 0);
}

// Insert puts the new row at index 3, so F moves to row 4. Down on the last row appends row 10,
// but only once while that row is unchanged; typing Helix and moving up keeps it as the 11th
// record.
TEST_F(Grid, InsertAndDownOnTheLastRowAddRowsThatAreDroppedWhenLeftUnchanged) {
    goTo(3, 0);
    press(Qt::Key_Insert);
    EXPECT_EQ(grid.model()->rowCount(), 11);
    EXPECT_EQ(grid.currentIndex().row(), 3);
    EXPECT_EQ(indicator(3), QString(QChar(TableGridModel::kInsertMark)));
    EXPECT_EQ(cell(4, 1), "F") << "the new row stands before the row that was current";
    press(Qt::Key_Down);
    EXPECT_EQ(grid.model()->rowCount(), 10) << "left unchanged, the new row is dropped";

    goTo(9, 0);
    press(Qt::Key_Down);
    EXPECT_EQ(grid.model()->rowCount(), 11);
    EXPECT_EQ(grid.currentIndex().row(), 10);
    press(Qt::Key_Down);
    EXPECT_EQ(grid.model()->rowCount(), 11) << "no second new row below an unchanged one";
    type("Helix");
    press(Qt::Key_Up);
    EXPECT_EQ(grid.model()->rowCount(), 11);
    EXPECT_EQ(table().recordCount(), 11u);
    EXPECT_EQ(cell(10, 0), "Helix");
    EXPECT_EQ(table().changesSinceOpen(), 1);
}

TEST_F(Grid, ARowChosenBelowAnUnchangedNewRowIsTheRowReached) {
    goTo(3, 0);
    press(Qt::Key_Insert);
    goTo(7, 1);  // the row of "I" while the new row stands above it
    EXPECT_EQ(grid.model()->rowCount(), 10);
    EXPECT_EQ(table().position(), 6u);
    EXPECT_EQ(table().asString(1), "I");
    EXPECT_EQ(grid.currentIndex().row(), 6);
}

// Cancel in the confirmation keeps all 10 records and OK deletes row 4, bringing H up into it.
// Both answers are recorded as Confirm boxes, and on an empty table no box is shown.
TEST_F(Grid, CtrlDeleteAsksFirst) {
    goTo(4, 0);
    messages.answer = false;
    press(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(table().recordCount(), 10u);
    messages.answer = true;
    press(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(table().recordCount(), 9u);
    ASSERT_EQ(messages.boxes.size(), 2u);
    EXPECT_EQ(messages.boxes[0].kind, MessageKind::Confirm);
    EXPECT_EQ(messages.boxes[0].caption, "Confirm");
    EXPECT_EQ(messages.boxes[0].text, "Delete record?");
    EXPECT_EQ(cell(4, 1), "H");

    table().emptyTable();
    press(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(messages.boxes.size(), 2u) << "nothing happens on an empty table";
}

// In the integer column the letters are dropped without opening an edit. From 1-2 the digits and
// minus sign are kept, but the text fails to convert on Return: the field keeps 1 and the editor
// keeps the text, so the first Escape closes it and the second ends the row's edit.
TEST_F(Grid, NumberCellsDropOtherCharactersAndRefuseTextThatIsNoNumber) {
    goTo(0, 3);
    type("abc");
    EXPECT_EQ(table().state(), TableState::Browse) << "no accepted character, no edit";
    type("1-2");
    press(Qt::Key_Return);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].kind, MessageKind::Error);
    EXPECT_EQ(messages.boxes[0].text,
              "'1-2' is not a valid integer value for field 'AmplifierNumber'")
        << "a message ending in an apostrophe gets no full stop";
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->text(), "1-2") << "the cell keeps the typed text";
    EXPECT_EQ(table().asInteger(3), 1);
    press(Qt::Key_Escape);
    EXPECT_EQ(editor(), nullptr) << "Escape then undoes the cell";
    press(Qt::Key_Escape);
    EXPECT_EQ(table().state(), TableState::Browse);
}

// An emptied number cell stores null, not zero. The 26 typed letters are cut to the first 20.
TEST_F(Grid, AnEmptiedCellClearsItsFieldAndTextIsCutToTheFieldsSize) {
    goTo(1, 2);
    press(Qt::Key_F2);
    editor()->clear();
    press(Qt::Key_Return);
    EXPECT_TRUE(table().isNull(2));
    goTo(1, 1);
    type("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    press(Qt::Key_Return);
    EXPECT_EQ(table().asString(1), "ABCDEFGHIJKLMNOPQRST");
}

// Text typed into a cell and not yet stored reaches that cell, and only that cell, whatever
// table operation comes next.
TEST_F(Grid, TypedTextGoesIntoItsOwnCellBeforeAnyOtherTableOperation) {
    // Each case names the row typed into and the operation that follows the typing.
    struct Case {
        const char* name;
        int row;
        std::function<void()> operation;
    };
    const std::vector<Case> cases = {
        {"navigator Next twice", 1,
         [this] {
             click(NavigatorButton::Next);
             click(NavigatorButton::Next);
         }},
        {"navigator Prior", 1, [this] { click(NavigatorButton::Prior); }},
        {"navigator First", 1, [this] { click(NavigatorButton::First); }},
        {"navigator Last", 1, [this] { click(NavigatorButton::Last); }},
        {"navigator Insert", 1, [this] { click(NavigatorButton::Insert); }},
        {"navigator Post", 1, [this] { click(NavigatorButton::Post); }},
        {"navigator Refresh", 1, [this] { click(NavigatorButton::Refresh); }},
        {"Insert key", 1, [this] { press(Qt::Key_Insert); }},
        {"Down on the last row", 9, [this] { press(Qt::Key_Down); }},
    };
    const QStringList before = letters();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the built-in contents again, so one case's stored Q cannot reach
        // the next.
        table().assign(builtinLogDetails());
        grid.setFocus();
        goTo(c.row, 1);
        type("Q");
        c.operation();
        EXPECT_EQ(editor(), nullptr);
        table().endEdit();  // a new row left unchanged goes again
        QStringList expected = before;
        // Only the row typed into may change, whatever position the operation leaves the table at.
        expected[c.row] = "Q";
        EXPECT_EQ(letters(), expected);
    }
}

// The same unconverted 1-2 is kept in row 1 through four different operations. Each must show one
// error box and leave the editor, position, state and row count as they were. Cancel then restores
// the stored 2 with no change counted.
TEST_F(Grid, TextThatDoesNotConvertStopsTheOperationAndKeepsTheEditorOpen) {
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"navigator Next", [this] { click(NavigatorButton::Next); }},
        {"navigator Insert", [this] { click(NavigatorButton::Insert); }},
        {"navigator Post", [this] { click(NavigatorButton::Post); }},
        {"Insert key", [this] { press(Qt::Key_Insert); }},
    };
    goTo(1, 3);
    type("1-2");
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        messages.boxes.clear();
        operation();
        ASSERT_EQ(messages.boxes.size(), 1u);
        EXPECT_EQ(messages.boxes[0].text,
                  "'1-2' is not a valid integer value for field 'AmplifierNumber'");
        ASSERT_NE(editor(), nullptr);
        EXPECT_EQ(editor()->text(), "1-2");
        EXPECT_EQ(table().position(), 1u);
        EXPECT_EQ(table().state(), TableState::Edit);
        EXPECT_EQ(grid.model()->rowCount(), 10);
    }
    click(NavigatorButton::Cancel);  // abandons the typed text
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(table().state(), TableState::Browse);
    EXPECT_EQ(table().asInteger(3), 2);
    EXPECT_EQ(table().changesSinceOpen(), 0);
}

// Ctrl+Delete also works while an editor is open. After confirmation row 4 is deleted together
// with the typed Q, and the former row 5 moves up into its place.
TEST_F(Grid, CtrlDeleteFromAnOpenEditorDeletesTheRowAfterConfirmation) {
    goTo(4, 1);
    type("Q");
    ASSERT_NE(editor(), nullptr);
    const QString next = cell(5, 1);
    press(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, "Delete record?");
    EXPECT_EQ(table().recordCount(), 9u);
    EXPECT_EQ(cell(4, 1), next);
}

// A new row appended by Down and opened with F2 is dropped as soon as the focus moves to another
// widget, because nothing was typed into it.
TEST_F(Grid, AnUnchangedNewRowGoesWhenTheFocusLeavesItsEditor) {
    goTo(9, 0);
    press(Qt::Key_Down);
    press(Qt::Key_F2);
    ASSERT_NE(editor(), nullptr);
    elsewhere.setFocus();
    EXPECT_EQ(table().state(), TableState::Browse);
    EXPECT_EQ(grid.model()->rowCount(), 10);
    EXPECT_EQ(table().recordCount(), 10u);
}

// A move by code that does not ask the grid first ends the row's edit; the text typed into it
// then has no row to go to, and never reaches the row moved to.
TEST_F(Grid, TypedTextNeverReachesTheRowTheTableWasMovedTo) {
    const QStringList before = letters();
    goTo(1, 1);
    type("Q");
    ASSERT_NE(editor(), nullptr);
    // Moving the table directly, not through the grid, closes the editor. The Q is discarded and
    // all letters stay as they were, while the grid follows the table to row 2.
    table().next();
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(grid.currentIndex().row(), 2);
    EXPECT_EQ(table().state(), TableState::Browse);
    EXPECT_EQ(letters(), before);
}

// The grid follows changes made to the table from outside, both a move and emptying the table.
TEST_F(Grid, FollowsTheTableWhenAnotherViewMovesIt) {
    table().last();
    EXPECT_EQ(grid.currentIndex().row(), 9);
    table().emptyTable();
    EXPECT_EQ(grid.model()->rowCount(), 0);
}

}  // namespace
}  // namespace varnello
