/*
 * Plays a random operator against the main window. runRandomAction rolls a number under 1000 and
 * hands the session to one helper, which picks its widget and its input from the session's
 * generator, writes a note for the report before acting, and then acts through QTest key and mouse
 * events, button clicks or signals emitted by hand. Helpers find widgets by object name, or by
 * type among the visible, enabled children of the tab in front, so what one action can reach
 * depends on the tab the earlier actions left showing. Dialogs opened from the File menu are
 * handled by zero-delay timers queued before the command is triggered.
 */
#include "soak/SoakActions.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datastore/Table.h"
#include "shell/ChartArea.h"
#include "shell/ChartWidget.h"
#include "shell/InstrumentFilterBox.h"
#include "shell/LookupComboBox.h"
#include "shell/MainWindow.h"
#include "shell/SheetImportDialog.h"
#include "shell/TableGrid.h"
#include "shell/TableGridModel.h"
#include "shell/TableNavigator.h"
#include "soak/SoakChecks.h"
#include "soak/SoakSession.h"

namespace varnello::soak {
namespace {

std::string text(const QString& value) {
    return value.toStdString();
}

// QTest::toString hands back a string allocated with new[] that the caller must free; the
// unique_ptr<char[]> frees it once it has been copied into the std::string.
std::string keyName(Qt::Key key) {
    const std::unique_ptr<char[]> name(QTest::toString(key));
    return name.get();
}

// Every helper that needs the tab in front goes through this lookup of the form's tab widget by
// object name.
QTabWidget& pages(SoakSession& s) {
    return *s.form().findChild<QTabWidget*>(QStringLiteral("PageControl1"));
}

// The widgets of a kind the operator can reach on the tab in front.
template <class Widget>
std::vector<Widget*> reachable(SoakSession& s) {
    // findChildren searches the whole page, so widgets nested in panels count too; a hidden or
    // disabled widget is left out, and an empty vector means none of the kind is in front.
    std::vector<Widget*> found;
    for (Widget* widget : pages(s).currentWidget()->findChildren<Widget*>())
        if (widget->isVisible() && widget->isEnabled()) found.push_back(widget);
    return found;
}

// The open cell editor of a grid, which has the keyboard focus while it is open; else the grid.
QWidget* keyTarget(TableGrid& grid) {
    // A visible QLineEdit inside the viewport is taken as the open editor, and the first one found
    // is returned.
    for (QLineEdit* editor : grid.viewport()->findChildren<QLineEdit*>())
        if (editor->isVisible()) return editor;
    return &grid;
}

// Picks what the operator types into the grid's current cell: with valid false, a string from a
// fixed list whatever the column's type; else text made to suit the column's field type.
QString typedText(SoakSession& s, TableGrid& grid, bool valid) {
    const Table& table = grid.table();
    // With no current index, column() is -1, so the first column is used.
    const int column = std::max(grid.currentIndex().column(), 0);
    if (!valid) {
        static const std::vector<QString> invalid = {
            "abc", "1.2.3", "32/13/2010 10:00:00", "1e999", "99999999999", "-", "12:xx"};
        return s.random.pick(invalid);
    }
    // A column past the declared fields gets the text "1" and never reaches the type switch.
    if (column >= static_cast<int>(table.declaredFields().size())) return QStringLiteral("1");
    const auto field = static_cast<size_t>(column);
    // Another row's text of the column reads back as the same value.
    if (table.rowCount() > 0 && s.random.chance(50)) {
        const size_t row = static_cast<size_t>(s.random.below(static_cast<int>(table.rowCount())));
        const QString copied = QString::fromLatin1(table.asStringAt(row, field));
        if (!copied.isEmpty()) return copied;
    }
    switch (table.fields()[field].type) {
        case FieldType::Integer:
            return QString::number(s.random.between(-3, 14));
        case FieldType::Float:
            return QStringLiteral("%1.%2")
                .arg(s.random.between(0, 2))
                .arg(s.random.between(0, 99999));
        // For example, draws of 15, 3, 19 and 7 give "15/03/2019 17:00:00".
        case FieldType::DateTime:
            return QStringLiteral("%1/0%2/20%3 1%4:00:00")
                .arg(s.random.between(10, 28))
                .arg(s.random.between(1, 9))
                .arg(s.random.between(10, 24))
                .arg(s.random.between(0, 9));
        // Text columns leave the switch and take a word from the list below, the empty word
        // included.
        case FieldType::String:
            break;
    }
    static const std::vector<QString> words = {"TRI", "NEP", "Gain", "x", "", "Amp 1"};
    return s.random.pick(words);
}

void gridAction(SoakSession& s, TableGrid& grid) {
    const std::string name = text(grid.objectName());
    TableGridModel& model = *grid.gridModel();
    // below(9) gives nine cases: two of them click, two type, and one each press an arrow key,
    // Esc, Insert, Ctrl+Delete and Enter (the default case).
    switch (s.random.below(9)) {
        case 0:
        case 1: {
            // With no rows there is nothing to click, so the break leads to the Down key after the
            // switch.
            if (model.rowCount() == 0) break;
            const int row = s.random.below(model.rowCount());
            const int column = s.random.below(model.columnCount());
            const bool twice = s.random.chance(20);
            s.note(name + (twice ? ": double-click row " : ": click row ") + std::to_string(row) +
                   " column " + std::to_string(column));
            const QModelIndex index = model.index(row, column);
            // visualRect gives viewport coordinates, so the cell is scrolled into view first;
            // otherwise the centre could lie outside the viewport and the click would miss the
            // cell.
            grid.scrollTo(index);
            const QPoint at = grid.visualRect(index).center();
            if (twice) {
                // Mouse events go to the viewport, which is where an item view receives them.
                QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, at);
            } else {
                QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
            }
            return;
        }
        case 2:
        case 3: {
            const bool valid = s.random.chance(80);
            const QString typed = typedText(s, grid, valid);
            const bool enter = s.random.chance(60);
            s.note(name + ": type \"" + text(typed) + "\"" + (enter ? " and Enter" : ""));
            // An empty text is entered by pressing F2 and clearing whatever editor keyTarget then
            // finds; when none opened, keyTarget returns the grid, the cast fails and nothing is
            // cleared.
            if (typed.isEmpty()) {
                QTest::keyClick(&grid, Qt::Key_F2);
                QWidget* editor = keyTarget(grid);
                if (auto* line = qobject_cast<QLineEdit*>(editor)) line->clear();
            } else if (QWidget* editor = keyTarget(grid); editor != &grid) {
                QTest::keyClicks(editor, typed);  // the open editor has the keyboard
            } else {
                // No editor is open, so the first character goes to the grid as a key press, which
                // may open an editor; the rest goes to whatever keyTarget finds after that, the
                // editor or the grid again.
                QTest::keyClick(&grid, typed.at(0).toLatin1());
                QTest::keyClicks(keyTarget(grid), typed.mid(1));
            }
            // keyTarget is asked again, so Return reaches the editor if one is open now.
            if (enter) QTest::keyClick(keyTarget(grid), Qt::Key_Return);
            return;
        }
        case 4: {
            static const std::vector<Qt::Key> arrows = {
                Qt::Key_Up,   Qt::Key_Down, Qt::Key_Left, Qt::Key_Right,  Qt::Key_PageDown,
                Qt::Key_Home, Qt::Key_End,  Qt::Key_Tab,  Qt::Key_PageUp, Qt::Key_F2};
            const Qt::Key key = s.random.pick(arrows);
            s.note(name + ": key " + keyName(key));
            QTest::keyClick(keyTarget(grid), key);
            return;
        }
        case 5:
            s.note(name + ": Esc");
            QTest::keyClick(keyTarget(grid), Qt::Key_Escape);
            return;
        case 6:
            s.note(name + ": Insert");
            QTest::keyClick(keyTarget(grid), Qt::Key_Insert);
            return;
        case 7:
            // The note records the answer set at the start of runRandomAction, which any message
            // box this key brings will give.
            s.note(name + ": Ctrl+Delete, answer " + (s.messages.answer ? "OK" : "Cancel"));
            QTest::keyClick(keyTarget(grid), Qt::Key_Delete, Qt::ControlModifier);
            return;
        default:
            s.note(name + ": Enter");
            QTest::keyClick(keyTarget(grid), Qt::Key_Return);
            return;
    }
    // Reached only from the click cases when the grid shows no rows.
    s.note(name + ": Down");
    QTest::keyClick(keyTarget(grid), Qt::Key_Down);
}

// Clicks one of the navigator's enabled buttons; a missing or disabled button is never chosen, and
// when all are disabled nothing happens and nothing is noted.
void navigatorAction(SoakSession& s, TableNavigator& navigator) {
    std::vector<QToolButton*> buttons;
    for (NavigatorButton kind : TableNavigator::allButtons())
        if (QToolButton* button = navigator.button(kind); button && button->isEnabled())
            buttons.push_back(button);
    if (buttons.empty()) return;
    QToolButton* button = s.random.pick(buttons);
    s.note(text(navigator.objectName()) + ": " + text(button->objectName()) + ", answer " +
           (s.messages.answer ? "OK" : "Cancel"));
    button->click();
}

void lookupAction(SoakSession& s) {
    // Only the first reachable lookup box is used, and the function returns after acting on it;
    // filter boxes are tried only when no lookup box is in front.
    for (LookupComboBox* box : reachable<LookupComboBox>(s)) {
        if (s.random.chance(40) && box->count() > 0) {
            const int row = s.random.below(box->count());
            s.note("instrument lookup: choose row " + std::to_string(row));
            box->chooseRow(row);
            return;
        }
        static const std::vector<Qt::Key> keys = {Qt::Key_Up, Qt::Key_Down, Qt::Key_T, Qt::Key_N,
                                                  Qt::Key_X};
        const Qt::Key key = s.random.pick(keys);
        s.note("instrument lookup: key " + keyName(key));
        QTest::keyClick(box, key);
        return;
    }
    for (InstrumentFilterBox* box : reachable<InstrumentFilterBox>(s)) {
        const int index = s.random.below(box->count());
        s.note("instrument filter: choose entry " + std::to_string(index));
        box->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which QComboBox emits only for a user's choice,
        // so it is emitted by hand to run what an operator's choice would.
        emit box->activated(index);
        return;
    }
    s.note("no lookup box in front");
}

// Acts on the modal dialog an action opens, once it is shown; does nothing when none opened.
void whenModalShown(std::function<void(QDialog&)> act) {
    // The zero-delay timer fires at the next pass of an event loop; queued before a command opens
    // a modal dialog, it fires inside that dialog's own loop, and finds no modal widget when none
    // opened.
    QTimer::singleShot(0, [act = std::move(act)] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr) act(*dialog);
    });
}

// Works the sheet import dialog for up to three random steps, stopping early once the dialog is
// gone, and then makes sure it closes: Import some of the time, then Cancel, then reject, since
// checkNoWindowLeft fails on a modal window left open.
void operateImportDialog(SoakSession& s, QDialog& dialog) {
    auto* sheets = dialog.findChild<QComboBox*>(QStringLiteral("cbSheetName"));
    auto* fromRow = dialog.findChild<QLineEdit*>(QStringLiteral("eFromRow"));
    auto* toRow = dialog.findChild<QLineEdit*>(QStringLiteral("eToRow"));
    // "2" is listed twice, and the list also holds zero, empty, non-numeric and very large row
    // numbers.
    static const std::vector<QString> rows = {"2", "2", "3",   "10", "1",
                                              "0", "",  "abc", "40", "99999"};
    for (int steps = s.random.below(4); steps > 0 && dialog.isVisible(); --steps) {
        switch (s.random.below(5)) {
            case 0:
                if (sheets != nullptr && sheets->isVisible() && sheets->count() > 0)
                    sheets->setCurrentIndex(s.random.below(sheets->count()));
                break;
            case 1:
                if (fromRow != nullptr) fromRow->setText(s.random.pick(rows));
                break;
            case 2:
                if (toRow != nullptr) toRow->setText(s.random.pick(rows));
                break;
            case 3:
                if (auto* button = dialog.findChild<QToolButton*>(QStringLiteral("sbFindLastRow")))
                    button->click();
                break;
            default:
                if (auto* button = dialog.findChild<QPushButton*>(QStringLiteral("bbOpenSheet")))
                    button->click();
                break;
        }
    }
    if (dialog.isVisible() && s.random.chance(75)) {
        if (auto* button = dialog.findChild<QPushButton*>(QStringLiteral("bbImport")))
            button->click();
    }
    if (dialog.isVisible()) {
        if (auto* button = dialog.findChild<QPushButton*>(QStringLiteral("bbCancel")))
            button->click();
    }
    if (dialog.isVisible()) dialog.reject();
}

void fileMenuAction(SoakSession& s) {
    // AddData1 is listed twice, weighting it; Export, Drift Report and Print get no dialog
    // handler.
    static const std::vector<const char*> commands = {
        "Open1", "AddData1", "AddData1", "ExportGraph1", "DriftReport1", "PrintGraph1", "About1"};
    const char* command = s.random.pick(commands);
    s.note(std::string("menu ") + command);
    const std::string name = command;
    if (name == "Open1" || name == "AddData1") {
        // The handler is queued before the trigger so it is already waiting when the command's
        // dialog starts its loop.
        whenModalShown([&s](QDialog& dialog) { operateImportDialog(s, dialog); });
    } else if (name == "About1") {
        whenModalShown([](QDialog& dialog) { dialog.reject(); });
    }
    s.form().findChild<QAction*>(QString::fromLatin1(command))->trigger();
}

void saveAction(SoakSession& s) {
    // The first of the two buttons that is visible is clicked, in this order.
    for (const char* name : {"bSaveLogDetails", "bSaveToFile"}) {
        auto* button = s.form().findChild<QPushButton*>(QString::fromLatin1(name));
        if (button != nullptr && button->isVisible()) {
            s.note(std::string("click ") + name);
            button->click();
            return;
        }
    }
    s.note("no save button in front");
}

void updateGraphAction(SoakSession& s) {
    auto* combo = s.form().findChild<QComboBox*>(QStringLiteral("cbAmplifiers"));
    // Without the amplifier box nothing happens and nothing is noted.
    if (combo == nullptr) return;
    if (s.random.chance(30)) {
        s.note("click Update Graph");
        s.form().findChild<QPushButton*>(QStringLiteral("bShowGraph"))->click();
        return;
    }
    // Besides plain numbers the list holds a leading space, a hex form, a negative, zero, empty
    // and letters; "1" and "2" are listed twice.
    static const std::vector<QString> texts = {"1",  "2", "3", "5",   "10", " 4", "$A", "0x3",
                                               "-1", "0", "",  "abc", "11", "1",  "2"};
    const QString chosen = s.random.pick(texts);
    s.note("amplifier text \"" + text(chosen) + "\"");
    combo->setEditText(chosen);
}

void viewAction(SoakSession& s) {
    QWidget* strip = s.form().findChild<QWidget*>(QStringLiteral("pnlDrift"));
    const bool stripShown = strip != nullptr && strip->isVisible();
    // While the drift strip is hidden, choice is always 0, which toggles Drift Analysis; the other
    // five choices work controls inside the strip.
    const int choice = stripShown ? s.random.below(6) : 0;
    switch (choice) {
        case 0: {
            QAction* drift = s.form().findChild<QAction*>(QStringLiteral("DriftAnalysis1"));
            s.note(std::string("View, Drift Analysis ") + (drift->isChecked() ? "off" : "on"));
            drift->trigger();
            return;
        }
        case 1:
        case 2: {
            const char* name = choice == 1 ? "rbGainView" : "rbPpmView";
            s.note(std::string("click ") + name);
            strip->findChild<QRadioButton*>(QString::fromLatin1(name))->click();
            return;
        }
        case 3: {
            static const std::vector<QString> lists = {"all", "1", "1, 3", "2,4,10", "x", "", "11"};
            const QString list = s.random.pick(lists);
            s.note("ppm amplifiers \"" + text(list) + "\"");
            auto* edit = strip->findChild<QLineEdit*>(QStringLiteral("edAmplifiers"));
            edit->setText(list);
            // setText does not emit editingFinished, which QLineEdit sends on Return or loss of
            // focus, so it is emitted by hand to run the handler.
            emit edit->editingFinished();
            return;
        }
        case 4:
            s.note("toggle Exclude outliers");
            strip->findChild<QCheckBox*>(QStringLiteral("chkExcludeOutliers"))->click();
            return;
        default: {
            auto* box = strip->findChild<QComboBox*>(QStringLiteral("cbReference"));
            const int index = s.random.below(box->count());
            s.note("reference " + std::to_string(index));
            box->setCurrentIndex(index);
            return;
        }
    }
}

void chartAction(SoakSession& s) {
    ChartWidget* widget = nullptr;
    // Of several reachable charts, the last one found is used.
    for (ChartWidget* candidate : reachable<ChartWidget>(s))
        widget = candidate;
    if (widget == nullptr) {
        s.note("no chart in view");
        return;
    }
    const QSize size = widget->size();
    const auto point = [&] {
        // The max with 1 keeps the bound above zero when the widget has no width or height.
        return QPoint(s.random.below(std::max(size.width(), 1)),
                      s.random.below(std::max(size.height(), 1)));
    };
    const std::string name = text(widget->objectName());
    switch (s.random.below(3)) {
        case 0: {
            // The angle delta is a multiple of 40, zero included; a standard wheel notch is 120.
            const int steps = s.random.between(-3, 3) * 40;
            s.note(name + ": wheel " + std::to_string(steps));
            const QPoint at = point();
            QWheelEvent wheel(at, widget->mapToGlobal(at), {}, QPoint(0, steps), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(widget, &wheel);
            return;
        }
        default: {
            const Qt::MouseButton button = s.random.chance(60) ? Qt::LeftButton : Qt::RightButton;
            const QPoint from = point();
            const QPoint to = point();
            s.note(name + (button == Qt::LeftButton ? ": zoom drag " : ": pan drag ") +
                   std::to_string(from.x()) + "," + std::to_string(from.y()) + " to " +
                   std::to_string(to.x()) + "," + std::to_string(to.y()));
            QTest::mousePress(widget, button, {}, from);
            // A move halfway between gives the widget motion between the press and the release, as
            // a real drag does.
            QTest::mouseMove(widget, (from + to) / 2);
            QTest::mouseMove(widget, to);
            QTest::mouseRelease(widget, button, {}, to);
            return;
        }
    }
}

void tabAction(SoakSession& s) {
    // Any tab may be chosen, the one already in front included.
    const int index = s.random.below(pages(s).count());
    s.note("tab " + text(pages(s).tabText(index)));
    pages(s).setCurrentIndex(index);
}

}  // namespace

// The kinds of action in per mille: most go to the grids, as an operator's day does; an action
// that needs a tab that is not in front changes the tab instead.
bool runRandomAction(SoakSession& s) {
    // The answer is set before the action, so each message box the action brings gives this one
    // answer.
    s.messages.answer = s.random.chance(80);
    s.clockMs += s.random.below(3000);
    const int roll = s.random.below(1000);
    // Per mille ranges: Exit 3, grid 327, navigator 100, lookup 50, File menu 50, save 30, Update
    // Graph 120, View 60, chart 140, and the last 120 change tab.
    if (roll < 3) {
        s.note("File, Exit; start again");
        exitAndCheckFiles(s);
        return true;
    }
    // The grid, navigator, Update Graph and chart ranges fall through to tabAction when their
    // target is not in front.
    if (roll < 330) {
        const std::vector<TableGrid*> grids = reachable<TableGrid>(s);
        if (!grids.empty()) {
            gridAction(s, *s.random.pick(grids));
            return false;
        }
    } else if (roll < 430) {
        const std::vector<TableNavigator*> navigators = reachable<TableNavigator>(s);
        if (!navigators.empty()) {
            navigatorAction(s, *s.random.pick(navigators));
            return false;
        }
    } else if (roll < 480) {
        lookupAction(s);
        return false;
    } else if (roll < 530) {
        fileMenuAction(s);
        return false;
    } else if (roll < 560) {
        saveAction(s);
        return false;
    } else if (roll < 680) {
        // Update Graph and the chart act only while the fourth tab (index 3) is in front.
        if (pages(s).currentIndex() == 3) {
            updateGraphAction(s);
            return false;
        }
    } else if (roll < 740) {
        viewAction(s);
        return false;
    } else if (roll < 880) {
        if (pages(s).currentIndex() == 3) {
            chartAction(s);
            return false;
        }
    }
    tabAction(s);
    return false;
}

}  // namespace varnello::soak
