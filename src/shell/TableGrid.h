#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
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
//
// Text typed into a cell editor belongs to the cell the editor was opened on. Every other
// table operation first stores it there (commitPendingEdit), and does not run when the text
// does not convert; the editor then stays open with the typed text.
class TableGrid : public QTableView {
    Q_OBJECT
  public:
    TableGrid(DataSource& source, MessageBoxes& messages, QWidget* parent = nullptr);
    ~TableGrid() override;

    TableGridModel* gridModel() const { return model_; }
    Table& table() const;

    // Stores the open cell editor's text into its cell, with the field's conversion, and
    // closes the editor. False, with the error shown and the editor left open, when the text
    // does not convert; true when no editor is open.
    bool commitPendingEdit();
    // Closes the open cell editor without storing its text.
    void discardPendingEdit();

    // commitPendingEdit for every grid bound to `source`; false when one of them refused.
    static bool commitPendingEdits(const DataSource& source);
    // commitPendingEdit for every grid inside `container`; false when one of them refused.
    static bool commitPendingEditsIn(const QWidget& container);
    // discardPendingEdit for every grid bound to `source`.
    static void discardPendingEdits(const DataSource& source);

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
    // Writes an editor's text into the cell it was opened on; false when it did not convert.
    bool storeEditorText(QWidget* editor);
    void forgetEditor(QWidget* editor);
    // The open cell editor, or null.
    QWidget* openEditor() const;
    // Drops a new row left unchanged once the focus has gone to another control of the window.
    void dropUnchangedNewRowOnLeaving();
    // Runs a table operation; an error goes to the default error box.
    template <class Operation>
    void guarded(Operation&& operation);
    bool acceptsCharacter(int column, QChar c) const;
    void setColumnWidths();

    TableGridModel* model_;
    MessageBoxes& messages_;
    QPointer<QWidget> editor_;           // the open cell editor
    QPersistentModelIndex editorIndex_;  // the cell it was opened on
    bool following_ = false;             // the grid is moving to the table's current row
    bool operatorMoving_ = false;        // the table is moving to the operator's row
    bool commitFailed_ = false;          // the last commit's text did not convert
    bool keepEditor_ = false;            // the close that follows that commit keeps the editor open
    bool reportingError_ = false;
};

}  // namespace varnello
