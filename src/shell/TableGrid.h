#pragma once

#include <QTableView>

namespace varnello {

class DataSource;
class MessageBoxes;
class Table;
class TableGridModel;

// A grid bound to a table through its data source: in-place editing of every cell, the
// table's current row kept in step with the grid's, and the keys of a data grid (Insert,
// Down on the last row, Escape twice, Ctrl+Delete). Errors go to the default error box; a
// cell whose text does not convert keeps the typed text.
class TableGrid : public QTableView {
    Q_OBJECT
  public:
    TableGrid(DataSource& source, MessageBoxes& messages, QWidget* parent = nullptr);

    TableGridModel* gridModel() const { return model_; }
    Table& table() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

  private:
    void followTable(int row);
    void deleteCurrentRow();
    // Runs a table operation; an error goes to the default error box.
    template <class Operation>
    void guarded(Operation&& operation);
    bool acceptsCharacter(int column, QChar c) const;
    void setColumnWidths();

    TableGridModel* model_;
    MessageBoxes& messages_;
    bool following_ = false;       // the grid is moving to the table's current row
    bool operatorMoving_ = false;  // the table is moving to the operator's row
    bool commitFailed_ = false;    // the last commit's text did not convert
    bool keepEditor_ = false;      // the close that follows that commit keeps the editor open
    bool reportingError_ = false;
};

}  // namespace varnello
