/*
 * Checks the instrument filter box on the Graphs tab: its entries, how choosing one narrows the
 * gain records the chart plots, how it follows edits of the instrument table, and where it sits on
 * its panel. The fixture replaces both the instrument table and the gain table with known rows, so
 * every plotted list can be written out in full. Entries are chosen through key presses, and
 * plotted() reads back the chart's y values in point order.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <optional>

#include "datastore/DataModule.h"
#include "graphs/PointChart.h"
#include "shell/ProgramTestSupport.h"

namespace varnello {
namespace {

// The instrument box of the Graphs tab over a program whose instrument table holds two
// instruments (one named with a character beyond ASCII) and whose gain table holds readings of
// amplifier 3 by both at the same times.
class InstrumentFilter : public testing_support::ProgramTest {
  protected:
    void SetUp() override {
        program = start();
        ASSERT_NE(program, nullptr);
        DataModule& dm = program->dataModule();
        dm.massSpecs.emptyTable();
        // The instrument table is emptied first, so the box holds exactly these two, in this
        // order, after All instruments.
        for (const auto& [id, name] : {std::pair{"TRI", "Triton"}, std::pair{"\xC9M1", "\xC9lan"}})
            addInstrument(id, name);
        Table& gain = dm.gainData;
        gain.emptyTable();
        const struct {
            const char* machine;
            double when;
            double value;
        } readings[] = {{"TRI", 40000.5, 0.97},
                        {"\xC9M1", 40000.5, 4.2},
                        {"TRI", 40001.5, 0.99},
                        {"\xC9M1", 40001.5, 4.6}};
        for (const auto& reading : readings) {
            gain.append();
            // Fields are filled by position: 0 machine ID, 1 date and time, 2 amplifier (always
            // 3), 3 gain. The readings alternate between instruments, so the unfiltered plot
            // interleaves them.
            gain.setString(0, reading.machine);
            gain.setDateTime(1, reading.when);
            gain.setInteger(2, 3);
            gain.setFloat(3, reading.value);
            gain.post();
        }
        box = program->form().findChild<QComboBox*>("cbInstruments");
        ASSERT_NE(box, nullptr);
    }
    void addInstrument(const char* id, const char* name) {
        Table& specs = program->dataModule().massSpecs;
        specs.append();
        specs.setString(0, id);
        specs.setString(1, name);
        specs.post();
    }
    QStringList entries() const {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts.push_back(box->itemText(i));
        return texts;
    }
    // Chooses the entry at `index` with the arrow keys, as the operator does.
    void choose(int index) {
        // `index` must lie within the box's entries, or this loop keeps pressing Down without ever
        // reaching it.
        while (box->currentIndex() < index)
            QTest::keyClick(box, Qt::Key_Down);
        while (box->currentIndex() > index)
            QTest::keyClick(box, Qt::Key_Up);
    }
    std::vector<double> plotted() const {
        std::vector<double> values;
        for (const ChartPoint& point : program->form().pointChart().points())
            values.push_back(point.y);
        return values;
    }

    std::unique_ptr<Program> program;
    QComboBox* box = nullptr;
};

TEST_F(InstrumentFilter, ListsAllInstrumentsFirstThenTheInstrumentTableInOrder) {
    EXPECT_FALSE(box->isEditable());
    EXPECT_EQ(entries(), (QStringList{"All instruments", "Triton", QString::fromUtf8("Élan")}));
    EXPECT_EQ(box->currentText(), "All instruments");
}

TEST_F(InstrumentFilter, ChoosingAnInstrumentRunsTheUpdateForItsRecordsOnly) {
    program->form().findChild<QComboBox*>("cbAmplifiers")->setCurrentIndex(2);  // "3"
    // All four readings share amplifier 3 and the box starts at All instruments, so every reading
    // is plotted in table order.
    EXPECT_EQ(plotted(), (std::vector<double>{0.97, 4.2, 0.99, 4.6}));
    struct Case {
        int entry;
        std::vector<double> values;
    } cases[] = {{1, {0.97, 0.99}}, {2, {4.2, 4.6}}, {0, {0.97, 4.2, 0.99, 4.6}}};
    for (const Case& c : cases) {
        choose(c.entry);
        EXPECT_EQ(plotted(), c.values) << c.entry;
        // The graph's dataset must hold exactly the filtered records, not just the chart's points.
        EXPECT_EQ(program->dataModule().gainDataGraph.recordCount(), c.values.size());
        // The title names only the amplifier, whichever instrument is chosen.
        EXPECT_EQ(program->form().pointChart().titleLines(),
                  std::vector<std::string>{"Amplifier = 3"});
    }
    choose(2);
    // A different title set by hand shows that Update Graph rebuilds the chart, which must still
    // keep the instrument chosen in the box.
    program->form().pointChart().setTitleLines({"Gain history"});
    program->form().findChild<QPushButton*>("bShowGraph")->click();
    EXPECT_EQ(plotted(), (std::vector<double>{4.2, 4.6})) << "Update Graph keeps the instrument";
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(InstrumentFilter, TheListFollowsEditsOfTheInstrumentTable) {
    Table& specs = program->dataModule().massSpecs;
    // Entry 2, the second instrument, is chosen before the table changes, so the later checks can
    // follow it.
    choose(2);
    specs.first();
    specs.edit();
    specs.setString(1, "Triton II");
    specs.post();
    addInstrument("NEP", "Neptune");
    EXPECT_EQ(entries(),
              (QStringList{"All instruments", "Triton II", QString::fromUtf8("Élan"), "Neptune"}));
    EXPECT_EQ(box->currentIndex(), 2) << "the chosen instrument stays chosen";

    // Deleting the first row (Triton II) moves the chosen instrument from entry 2 to entry 1.
    specs.first();
    specs.deleteRecord();
    EXPECT_EQ(entries(), (QStringList{"All instruments", QString::fromUtf8("Élan"), "Neptune"}));
    EXPECT_EQ(box->currentIndex(), 1) << "the chosen instrument moves up with its row";

    // Deleting the chosen instrument itself resets the box to All instruments. Choosing the
    // amplifier again then plots all four readings, even though neither of their machines is still
    // in the instrument table.
    specs.first();
    specs.deleteRecord();
    EXPECT_EQ(box->currentText(), "All instruments") << "its row gone, every instrument";
    program->form().findChild<QComboBox*>("cbAmplifiers")->setCurrentIndex(2);
    EXPECT_EQ(plotted(), (std::vector<double>{0.97, 4.2, 0.99, 4.6}));
}

TEST_F(InstrumentFilter, TheBoxSitsBelowTheGridInsideThePanelOverlappingNothing) {
    // The Graphs tab is made current so its widgets are laid out before their geometry is read.
    program->form().findChild<QTabWidget*>("PageControl1")->setCurrentIndex(3);
    QWidget* panel = box->parentWidget();
    const QRect panelArea = program->form().findChild<QWidget*>("Panel2")->rect();
    const QList<QWidget*> elements = panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Each direct child of the box's panel is checked against Panel2's area and against every
    // other child, so each pair is compared twice.
    for (QWidget* element : elements) {
        EXPECT_TRUE(panelArea.contains(element->geometry())) << element->objectName().toStdString();
        for (QWidget* other : elements) {
            if (other == element) continue;
            EXPECT_FALSE(element->geometry().intersects(other->geometry()))
                << element->objectName().toStdString() << " " << other->objectName().toStdString();
        }
    }
    // A y below the grid's bottom edge, in the panel's coordinates, puts the box under the grid.
    EXPECT_GT(box->y(), program->form().findChild<QWidget*>("DBGrid3")->geometry().bottom());
}

}  // namespace
}  // namespace varnello
