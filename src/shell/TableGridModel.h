#pragma once

#include <QAbstractTableModel>

#include "datastore/DataSource.h"

namespace varnello {

class Table;

// A grid's model over one table: a row per row the table shows (its records in table order,
// with a row being inserted at its place) and a column per declared field, titled with the
// field's name. Cells are read straight from the table for the rows in view only; nothing is
// copied. The vertical header is the indicator column: it marks the current row and whether
// it is being edited or inserted. Table events become precise model signals.
class TableGridModel : public QAbstractTableModel, private TableObserver {
    Q_OBJECT
  public:
    explicit TableGridModel(DataSource& source, QObject* parent = nullptr);
    ~TableGridModel() override;

    Table& table() const { return source_.table(); }
    DataSource& source() const { return source_; }

    // The marks of the indicator column.
    static constexpr char16_t kCurrentMark = u'\u25B6';  // browsing
    static constexpr char16_t kEditMark = u'\u270E';     // editing
    static constexpr char16_t kInsertMark = u'*';        // inserting

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Writes a cell's typed text into its field, starting the row's edit first; an empty text
    // clears the field to null. Conversion errors propagate with the table's message.
    void writeCell(const QModelIndex& index, const QString& text);
    // As writeCell, for views that do not catch; false when the text did not convert.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The row the table has current, or -1 while the table is closed or empty.
    int currentRow() const;
    // True while rows appear or go, or the model is reset: the views' moves of their current
    // cell then follow the model and are no operator's moves.
    bool changingRows() const { return changingRows_; }

  signals:
    // The table made another row current (a move, an insert, a delete).
    void currentRowChanged(int row);

  private:
    void tableChanged(const Table& table, TableEvent event) override;
    void resync();
    void rowChanged(int row);
    void indicatorChanged(int row);
    // The table's row behind a model row; -1 for a row the table no longer has.
    int tableRow(int row) const;

    DataSource& source_;
    int rows_ = 0;  // the row count the views know
    int columns_ = 0;
    int current_ = -1;        // the current row the views know
    bool inserting_ = false;  // whether the views know of a row being inserted
    // Between the signals before and after a row appears or goes, the views still count the
    // rows as before while the table has already changed: reads are mapped through this.
    enum class Pending { None, RowAdded, RowRemoved };
    Pending pending_ = Pending::None;
    bool changingRows_ = false;
    int pendingRow_ = -1;
};

}  // namespace varnello
