/*
 * Starts the whole program through ProgramTest and checks its main form: where widgets sit at the
 * default window size, the Tab order, a label colour, the two save buttons, the amplifier combo
 * with the graph update, and grid text still being typed. Each test calls start, finds widgets by
 * object name, and checks files under machine.tables() and the boxes recorded in messages. The
 * typing tests show that a cell's pending text is stored before a tab change, a file write or a
 * graph update. When that text does not convert, the action is stopped and the editor stays open.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <functional>

#include "datastore/DataModule.h"
#include "graphs/PointChart.h"
#include "shell/ProgramTestSupport.h"

namespace varnello {
namespace {

using testing_support::fileText;

struct Placement {
    const char* name;
    QRect geometry;
};

// Lets gtest print a placement by its name instead of its bytes.
void PrintTo(const Placement& p, std::ostream* os) {
    *os << p.name;
}

class TabElement : public testing_support::ProgramTest,
                   public testing::WithParamInterface<Placement> {};

TEST_P(TabElement, SitsAtItsPlaceAtTheDefaultWindowSize) {
    auto program = start();
    // findChild searches the whole form by object name, including widgets on tabs that are not in
    // front.
    const auto* widget = program->form().findChild<QWidget*>(GetParam().name);
    ASSERT_NE(widget, nullptr);
    const QRect expected = GetParam().geometry;
    // A zero height means only the position is checked, plus the width when it is nonzero: Label3
    // {12, 20, 0, 0} checks the position only, and Label2 {34, 302, 728, 0} also checks the width
    // 728.
    if (expected.height() == 0) {
        EXPECT_EQ(widget->pos(), expected.topLeft());
        if (expected.width() > 0) {
            EXPECT_EQ(widget->width(), expected.width());
        }
    } else {
        EXPECT_EQ(widget->geometry(), expected);
    }
}

// Each object name becomes the test name, so the names must be unique and valid as test names.
INSTANTIATE_TEST_SUITE_P(
    DefinitionAndGainData, TabElement,
    testing::Values(
        Placement{"Label3", {12, 20, 0, 0}}, Placement{"dblcbMassSpecs", {106, 16, 145, 21}},
        Placement{"DBNavigator2", {266, 14, 240, 25}},
        Placement{"bSaveLogDetails", {536, 14, 195, 25}}, Placement{"DBGrid2", {8, 44, 783, 233}},
        Placement{"Label2", {34, 302, 728, 0}}, Placement{"DBNavigator1", {150, 8, 240, 25}},
        Placement{"DBGrid1", {44, 38, 527, 329}}, Placement{"bSaveToFile", {584, 38, 75, 25}},
        Placement{"DBGrid4", {584, 150, 255, 120}}, Placement{"Label1", {46, 30, 0, 0}},
        Placement{"cbAmplifiers", {110, 26, 65, 21}}, Placement{"bShowGraph", {52, 54, 159, 25}},
        Placement{"DBNavigator3", {46, 98, 175, 25}}, Placement{"DBGrid3", {2, 126, 251, 249}}),
    [](const testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

// The next widget that Tab reaches from `widget`.
QWidget* nextFocusStop(QWidget* widget) {
    // Follows the focus chain, skipping disabled widgets and those without Tab focus; if none
    // qualifies it comes back to the widget itself.
    QWidget* next = widget->nextInFocusChain();
    while (next != widget && !(next->focusPolicy() & Qt::TabFocus && next->isEnabled()))
        next = next->nextInFocusChain();
    return next;
}

class Tabs : public testing_support::ProgramTest {
  protected:
    QWidget* child(Program& program, const char* name) {
        return program.form().findChild<QWidget*>(name);
    }
    void click(Program& program, const char* button) {
        QTest::mouseClick(child(program, button), Qt::LeftButton);
    }
};

// The navigators have no focus policy, so Tab goes straight from each grid's last stop to the next
// widget.
TEST_F(Tabs, FocusMovesThroughTheGridsButtonsAndLookupBoxButNotTheNavigators) {
    auto program = start();
    EXPECT_EQ(nextFocusStop(child(*program, "DBGrid2")), child(*program, "bSaveLogDetails"));
    EXPECT_EQ(nextFocusStop(child(*program, "bSaveLogDetails")), child(*program, "dblcbMassSpecs"));
    EXPECT_EQ(nextFocusStop(child(*program, "DBGrid1")), child(*program, "bSaveToFile"));
    EXPECT_EQ(nextFocusStop(child(*program, "bSaveToFile")), child(*program, "DBGrid4"));
    for (const char* navigator : {"DBNavigator1", "DBNavigator2"})
        EXPECT_EQ(child(*program, navigator)->focusPolicy(), Qt::NoFocus);
}

TEST_F(Tabs, TheNoteUnderTheDefinitionsIsMaroon) {
    auto program = start();
    auto* note = program->form().findChild<QLabel*>("Label2");
    // Polishing first applies the widget's style, so the palette read next holds the colour the
    // form gives the label.
    note->ensurePolished();
    EXPECT_EQ(note->palette().color(QPalette::WindowText), QColor(128, 0, 0));
}

TEST_F(Tabs, SaveToFileWritesGainThenInstrumentsAndDropsAnUnchangedNewRowFirst) {
    auto program = start();
    Table& gain = program->dataModule().gainData;
    gain.append();  // a new row never changed, as the grid leaves it
    // Saving first drops the unchanged new row, leaving 650 gain rows, and shows no box.
    click(*program, "bSaveToFile");
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(gain.state(), TableState::Browse);
    EXPECT_EQ(gain.recordCount(), 650u);
    EXPECT_NE(fileText(machine.tables() / "GainData.xml").find("RowState=\"4\""),
              std::string::npos);

    // When the gain file cannot be written, the instrument file is left as it was.
    const std::string instruments = fileText(machine.tables() / "MassSpecs.xml");
    Table& specs = program->dataModule().massSpecs;
    specs.append();
    specs.setString(0, "HLX");
    specs.post();
    // A directory in place of the gain file makes creating that file fail. The message shows the
    // gain file is written first, and the unchanged instrument file shows nothing more is written,
    // even though a new HLX row is waiting.
    std::filesystem::remove(machine.tables() / "GainData.xml");
    std::filesystem::create_directory(machine.tables() / "GainData.xml");
    click(*program, "bSaveToFile");
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text.toStdString(),
              "Cannot create file " + (machine.tables() / "GainData.xml").string() + ".");
    EXPECT_EQ(fileText(machine.tables() / "MassSpecs.xml"), instruments);
}

TEST_F(Tabs, SaveSpreadsheetColumnDefinitionsWritesTheDefinitions) {
    auto program = start();
    click(*program, "bSaveLogDetails");
    EXPECT_NE(fileText(machine.tables() / "LogDetails.xml").find("ColumnLetter=\"L\""),
              std::string::npos);
    // With the whole tables directory gone, the second save cannot create its file.
    std::filesystem::remove_all(machine.tables());
    click(*program, "bSaveLogDetails");
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text.toStdString(),
              "Cannot create file " + (machine.tables() / "LogDetails.xml").string() + ".");
}

TEST_F(Tabs, TheAmplifierComboRunsTheUpdateOnEveryChangeOfItsText) {
    auto program = start();
    PointChart& chart = program->form().pointChart();
    Table& graph = program->dataModule().gainDataGraph;
    auto* combo = program->form().findChild<QComboBox*>("cbAmplifiers");
    // Until the first update the chart keeps the title and the 65 points it was loaded with.
    EXPECT_EQ(combo->currentText(), "1");
    EXPECT_EQ(chart.titleLines(), std::vector<std::string>{"Gain history"}) << "no update yet";
    EXPECT_EQ(chart.points().size(), 65u) << "the graph table as it was loaded";

    // Changing the text runs the update at once, and the title is built from the combo's text.
    combo->setCurrentIndex(2);  // chooses "3"
    EXPECT_EQ(chart.titleLines(), std::vector<std::string>{"Amplifier = 3"});
    EXPECT_EQ(graph.recordCount(), 65u);

    // Text that is not an integer gives one error box and clears the points, but the title stays
    // from the last update that worked.
    combo->setEditText(QStringLiteral("abc"));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, "'abc' is not a valid integer value.");
    EXPECT_TRUE(chart.points().empty());
    EXPECT_EQ(chart.titleLines(), std::vector<std::string>{"Amplifier = 3"});

    // The leading space is kept in the title, giving two spaces after "=", while the value still
    // reads as an integer.
    combo->setEditText(QStringLiteral(" 8"));
    click(*program, "bShowGraph");
    EXPECT_EQ(chart.titleLines(), std::vector<std::string>{"Amplifier =  8"});
    EXPECT_EQ(chart.points().size(), 65u);
}

// Typing into a cell of a grid, as the operator does.
void typeInto(Program& program, const char* grid, int row, int column, const char* text) {
    auto& view = *program.form().findChild<QAbstractItemView*>(grid);
    // The view gets focus first, and each key goes to whatever has focus; the tests expect the
    // cell editor to hold focus after typing, so the later keys reach that editor.
    view.setFocus();
    view.setCurrentIndex(view.model()->index(row, column));
    for (const char* c = text; *c != 0; ++c)
        QTest::keyClick(QApplication::focusWidget(), *c);
}

// Text typed into a grid and not yet stored reaches its table before another tab comes to the
// front; text that does not convert keeps its tab in front with the editor open.
TEST_F(Tabs, TypedTextReachesItsTableBeforeATabChange) {
    auto program = start();
    // Waits until the window is active, so focus changes and key clicks take effect.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&program->form()));
    auto* pages = program->form().findChild<QTabWidget*>("PageControl1");
    Table& definitions = program->dataModule().logDetails;

    typeInto(*program, "DBGrid2", 0, 3, "1-2");
    // Switching to tab 2 stores the typed text first; "1-2" does not convert for AmplifierNumber,
    // so the switch is refused, page 0 stays in front, and the editor keeps its text and focus.
    pages->setCurrentIndex(2);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text,
              "'1-2' is not a valid integer value for field 'AmplifierNumber'");
    EXPECT_EQ(pages->currentIndex(), 0);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "1-2");

    // With a valid value the switch goes through, 7 is stored in field 3, and no new box appears.
    editor->setText("7");
    pages->setCurrentIndex(2);
    EXPECT_EQ(pages->currentIndex(), 2);
    EXPECT_EQ(definitions.asInteger(3), 7);
    EXPECT_EQ(messages.boxes.size(), 1u);
}

TEST_F(Tabs, TheFileWrittenHoldsTheTextStillBeingTyped) {
    const std::vector<std::pair<const char*, std::function<void(Program&)>>> writes = {
        {"close", [](Program& p) { EXPECT_TRUE(p.form().close()); }},
        {"save button",
         [](Program& p) { p.form().findChild<QPushButton*>("bSaveLogDetails")->click(); }},
    };
    // Each way of writing runs with a fresh program after the file is deleted, so the file found
    // was written by that action.
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        std::filesystem::remove(machine.tables() / "LogDetails.xml");
        auto program = start();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&program->form()));
        // "Q" is typed into row 1, column 1 and left in the open editor; the write must store it
        // before saving.
        typeInto(*program, "DBGrid2", 1, 1, "Q");
        write(*program);
        EXPECT_NE(fileText(machine.tables() / "LogDetails.xml").find("ColumnLetter=\"Q\""),
                  std::string::npos);
    }
}

TEST_F(Tabs, UpdateGraphWaitsForTextTypedIntoTheGraphGrid) {
    auto program = start();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&program->form()));
    // Brings the graph tab to the front so DBGrid3 can take focus and keys.
    program->form().findChild<QTabWidget*>("PageControl1")->setCurrentIndex(3);
    PointChart& chart = program->form().pointChart();
    auto* update = program->form().findChild<QPushButton*>("bShowGraph");

    typeInto(*program, "DBGrid3", 0, 2, "1-2");
    // The update stores the pending cell first; "1-2" fails for iRow, so the update does not run
    // and the title stays as loaded.
    update->click();
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, "'1-2' is not a valid integer value for field 'iRow'");
    EXPECT_EQ(chart.titleLines(), std::vector<std::string>{"Gain history"}) << "no update";
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "1-2");

    // With a valid value the update runs, using the combo's starting text "1".
    editor->setText("9");
    update->click();
    EXPECT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(chart.titleLines(), std::vector<std::string>{"Amplifier = 1"});
}

}  // namespace
}  // namespace varnello
