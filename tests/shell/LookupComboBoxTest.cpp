#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QTest>
#include <optional>

#include "common/Error.h"
#include "datastore/DataModule.h"
#include "shell/LookupComboBox.h"
#include "shell/ShellTestSupport.h"

namespace varnello {
namespace {

using testing_support::RecordingMessageBoxes;

constexpr const char* kNullKey = "Could not convert variant of type (Null) into type (String)";

// An instrument row; a null id leaves MachineID null.
void appendInstrument(Table& table, const char* id, const char* name) {
    table.append();
    if (id != nullptr) table.setString(table.fieldByName("MachineID"), id);
    table.setString(table.fieldByName("Machine"), name);
    table.post();
}

// The key, or "(none)" while reading it fails with the null conversion error.
std::string keyOf(const LookupComboBox& box) {
    try {
        return box.key();
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), kNullKey);
        return "(none)";
    }
}

// Makes the application object before any widget of the fixture exists.
struct WithApplication : testing::Test {
    WithApplication() { testing_support::ensureApplication(); }
};

// A lookup box on the instrument table of a data module built without files, with a clock
// the test moves by hand.
class Lookup : public WithApplication {
  protected:
    Lookup() {
        appendInstrument(specs, "TRI", "Triton");
        appendInstrument(specs, "NEP", "Neptune");
        appendInstrument(specs, "TIT", "Titan");
        box.setObjectName("dblcbMassSpecs");
        box.setClock([this] { return now; });
        box.show();
        specs.first();
    }
    ~Lookup() override { box.hidePopup(); }

    QStringList items() const {
        QStringList list;
        for (int i = 0; i < box.count(); ++i)
            list << box.itemText(i);
        return list;
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&box, key, modifiers);
    }
    bool listOpen() const { return box.view()->isVisible(); }
    void highlight(int row) { box.view()->setCurrentIndex(box.model()->index(row, 0)); }
    std::string machineId() const { return specs.asString(specs.fieldByName("MachineID")); }

    DataModule dm{"/nonexistent/tables", nullptr, nullptr};
    Table& specs = dm.massSpecs;
    RecordingMessageBoxes messages;
    int64_t now = 100000;
    LookupComboBox box{&dm.massSpecsSource, "MachineID", "Machine", &messages};
};

TEST_F(Lookup, StartsBlankWithoutAKey) {
    EXPECT_EQ(box.size(), QSize(145, 21));
    EXPECT_EQ(items(), QStringList({"Triton", "Neptune", "Titan"}));
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(box.currentText(), "");
    EXPECT_FALSE(box.hasKey());
    EXPECT_EQ(keyOf(box), "(none)");
}

TEST_F(Lookup, ListShowsWindows1252NamesAsText) {
    appendInstrument(specs, "NER", "N\xE9r\xE9ide");
    EXPECT_EQ(box.itemText(3), QString::fromUtf8("N\u00e9r\u00e9ide"));
}

TEST_F(Lookup, UpAndDownChooseTheNeighbouringRow) {
    struct Step {
        Qt::Key key;
        const char* expected;
    };
    // From no key, Up and Down both start at the first row; the ends stay put.
    const Step fromNothing[] = {{Qt::Key_Up, "TRI"},   {Qt::Key_Down, "NEP"}, {Qt::Key_Down, "TIT"},
                                {Qt::Key_Down, "TIT"}, {Qt::Key_Up, "NEP"},   {Qt::Key_Up, "TRI"},
                                {Qt::Key_Up, "TRI"}};
    for (const Step& step : fromNothing) {
        press(step.key);
        EXPECT_EQ(keyOf(box), step.expected);
    }
    EXPECT_FALSE(listOpen());

    LookupComboBox other(&dm.massSpecsSource, "MachineID", "Machine", &messages);
    QTest::keyClick(&other, Qt::Key_Down);
    EXPECT_EQ(keyOf(other), "TRI");
}

TEST_F(Lookup, ChoosingShowsTheNameAndMovesTheTable) {
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(box.currentText(), "Neptune");
    EXPECT_EQ(specs.position(), 1u);
    EXPECT_EQ(machineId(), "NEP");

    // The grid moving elsewhere leaves the choice shown.
    specs.last();
    EXPECT_EQ(box.currentText(), "Neptune");
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(Lookup, TypedLettersSearchUntilAPause) {
    struct Key {
        int64_t pause;
        const char* letter;
        const char* expected;
    };
    const Key keys[] = {
        {0, "t", "TRI"},     // the first name beginning with "t"
        {2000, "I", "TIT"},  // "ti", case ignored; 2000 ms is no pause yet
        {500, "x", "TIT"},   // "tix" matches nothing: no change
        {2001, "n", "NEP"},  // a new search
        {100, "e", "NEP"},   // "ne"
        {2001, "t", "TRI"},  // a new search again
    };
    for (const Key& key : keys) {
        SCOPED_TRACE(key.letter);
        now += key.pause;
        QTest::keyClicks(&box, key.letter);
        EXPECT_EQ(keyOf(box), key.expected);
    }
    // Within the pause the letters add up: "ti", then "tit".
    now += 10;
    QTest::keyClicks(&box, "i");
    QTest::keyClicks(&box, "t");
    EXPECT_EQ(keyOf(box), "TIT");
    EXPECT_EQ(box.currentText(), "Titan");
}

TEST_F(Lookup, DuplicatesAreListedAndShowTheFirstRowWithTheKey) {
    appendInstrument(specs, "TRI", "Triton II");
    appendInstrument(specs, "TRI", "Triton");
    EXPECT_EQ(items(), QStringList({"Triton", "Neptune", "Titan", "Triton II", "Triton"}));

    press(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(listOpen());
    highlight(3);
    QTest::keyClick(box.view(), Qt::Key_Return);
    EXPECT_FALSE(listOpen());
    EXPECT_EQ(keyOf(box), "TRI");
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(box.currentText(), "Triton");
    EXPECT_EQ(specs.position(), 0u);
}

TEST_F(Lookup, AltArrowsOpenAndCloseTheListAndEscapeChangesNothing) {
    press(Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(listOpen());
    QTest::keyClick(box.view(), Qt::Key_Up, Qt::AltModifier);
    EXPECT_FALSE(listOpen());
    press(Qt::Key_Up, Qt::AltModifier);
    EXPECT_TRUE(listOpen());

    highlight(1);
    QTest::keyClick(box.view(), Qt::Key_Escape);
    EXPECT_FALSE(listOpen());
    EXPECT_EQ(keyOf(box), "(none)");
    EXPECT_EQ(box.currentText(), "");
    EXPECT_EQ(specs.position(), 0u);
}

TEST_F(Lookup, ClickingAnEntryChoosesIt) {
    press(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(listOpen());
    QAbstractItemView* view = box.view();
    const QRect entry = view->visualRect(box.model()->index(2, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, entry.center());
    EXPECT_FALSE(listOpen());
    EXPECT_EQ(keyOf(box), "TIT");
    EXPECT_EQ(specs.position(), 2u);
}

TEST_F(Lookup, LaterChangesToTheRowsLeaveTheKey) {
    press(Qt::Key_Down);  // TRI
    specs.first();
    specs.edit();
    specs.setString(specs.fieldByName("Machine"), "Triton 2");
    EXPECT_EQ(box.currentText(), "Triton 2");  // the edit shows at once
    specs.post();
    EXPECT_EQ(box.currentText(), "Triton 2");

    specs.edit();
    specs.setString(specs.fieldByName("MachineID"), "TRX");
    specs.post();
    EXPECT_EQ(keyOf(box), "TRI");
    EXPECT_EQ(box.currentText(), "");  // no row has the key any more

    press(Qt::Key_Down);  // no row matches "TRI": the first row
    EXPECT_EQ(keyOf(box), "TRX");
    press(Qt::Key_Down);
    EXPECT_EQ(keyOf(box), "NEP");
    specs.moveTo(1);
    specs.deleteRecord();
    EXPECT_EQ(keyOf(box), "NEP");
    EXPECT_EQ(box.currentText(), "");
    EXPECT_EQ(items(), QStringList({"Triton 2", "Titan"}));
}

TEST_F(Lookup, ChoosingARowWithANullKeyGivesNoKey) {
    appendInstrument(specs, nullptr, "Nameless");
    press(Qt::Key_Down);  // TRI
    box.chooseRow(3);
    EXPECT_FALSE(box.hasKey());
    EXPECT_EQ(keyOf(box), "(none)");
    EXPECT_EQ(box.currentText(), "");
    EXPECT_EQ(specs.position(), 3u);
}

TEST_F(Lookup, ChoosingEndsAnEditOfTheTable) {
    specs.last();
    specs.insert();  // a new row before "Titan", never changed
    EXPECT_EQ(box.count(), 4);
    box.chooseRow(3);  // "Titan", the last row while the new one is shown
    EXPECT_EQ(specs.state(), TableState::Browse);
    EXPECT_EQ(specs.recordCount(), 3u);
    EXPECT_EQ(keyOf(box), "TIT");
    EXPECT_EQ(specs.position(), 2u);
    EXPECT_EQ(box.currentIndex(), 2);
}

}  // namespace
}  // namespace varnello
