#pragma once

#include <QWidget>
#include <exception>
#include <vector>

#include "datastore/DataSource.h"

class QToolButton;

namespace varnello {

class MessageBoxes;

// The buttons a navigator can show, in the order it shows them.
enum class NavigatorButton {
    First,
    Prior,
    Next,
    Last,
    Insert,
    Delete,
    Edit,
    Post,
    Cancel,
    Refresh
};

// A row of buttons that browse and edit the table of a data source. Each button is a
// QToolButton named after its kind ("First", "Prior", ...); the buttons share the widget's
// width evenly. The navigator is no focus stop. Its buttons are enabled by the table's state
// and follow every change of it. Every action but Cancel first has the grids bound to the
// table store the text typed into their open cell editors, and does not run when that fails;
// Cancel abandons that text.
class TableNavigator : public QWidget, private TableObserver {
    Q_OBJECT
  public:
    static std::vector<NavigatorButton> allButtons();

    // Shows `buttons` (in the fixed order above, whatever the order given). Errors of an action
    // go to the default error box of `messages`; null gives the real boxes.
    TableNavigator(DataSource* source, MessageBoxes* messages,
                   std::vector<NavigatorButton> buttons = allButtons(), QWidget* parent = nullptr);
    ~TableNavigator() override;
    TableNavigator(const TableNavigator&) = delete;
    TableNavigator& operator=(const TableNavigator&) = delete;

    // Binds the navigator to another data source; null leaves every button disabled.
    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return source_; }

    // The button of a kind, or null when the navigator does not show it.
    QToolButton* button(NavigatorButton kind) const;

    // Runs a button's action as a click does, whether or not the button is enabled.
    void runAction(NavigatorButton kind);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void tableChanged(const Table& table, TableEvent event) override;
    void updateButtons();
    void layoutButtons();
    void perform(NavigatorButton kind);
    void refresh(Table& table);

    DataSource* source_ = nullptr;
    MessageBoxes* messages_ = nullptr;
    std::vector<NavigatorButton> kinds_;
    std::vector<QToolButton*> buttons_;
};

}  // namespace varnello
