/*
 * Presents one data source's table to Qt views as a flat table model and turns the table's
 * notifications into model signals. The constructor attaches the model as the source's observer
 * and resyncs. From then on, tableChanged picks one of four outcomes: a full reset, one row
 * inserted, one row removed, or a repaint of the current row and its indicators. rows_, columns_,
 * current_ and inserting_ hold what the views were last told. While a row appears or goes,
 * pending_ and pendingRow_ let data map view rows onto the already changed table. changingRows_
 * stays set across those steps so grids can tell moves the model causes from moves the operator
 * makes.
 */
#include "shell/TableGridModel.h"

#include "datastore/Table.h"
#include "platform/TableText.h"

namespace varnello {

TableGridModel::TableGridModel(DataSource& source, QObject* parent)
    : QAbstractTableModel(parent), source_(source) {
    source_.attach(this);
    resync();
}

TableGridModel::~TableGridModel() {
    source_.detach(this);
}

int TableGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int TableGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

int TableGridModel::currentRow() const {
    const Table& t = table();
    if (!t.active() || t.rowCount() == 0) return -1;
    return static_cast<int>(t.position());
}

// Example: with RowAdded at pendingRow_ 3, view row 3 reads table row 4, because the table already
// holds the new row at 3 and the views do not yet count it. With RowRemoved at 3, view row 3 gives
// -1 and view row 5 reads table row 4.
int TableGridModel::tableRow(int row) const {
    switch (pending_) {
        case Pending::RowAdded:
            return row >= pendingRow_ ? row + 1 : row;
        case Pending::RowRemoved:
            return row == pendingRow_ ? -1 : row > pendingRow_ ? row - 1 : row;
        default:
            return row;
    }
}

QVariant TableGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_ || index.column() >= columns_) return {};
    const int mapped = tableRow(index.row());
    // A -1 here is the row being removed, which has no table row left to read.
    if (mapped < 0) return {};
    const Table& t = table();
    const auto row = static_cast<size_t>(mapped);
    const auto field = static_cast<size_t>(index.column());
    switch (role) {
        case Qt::DisplayRole:
            return fromFieldText(t.fields()[field].type, t.displayTextAt(row, field));
        case Qt::EditRole:
            return fromFieldText(t.fields()[field].type, t.asStringAt(row, field));
        case Qt::TextAlignmentRole: {
            const FieldType type = t.fields()[field].type;
            const bool number = type == FieldType::Integer || type == FieldType::Float;
            return QVariant::fromValue(Qt::AlignVCenter |
                                       (number ? Qt::AlignRight : Qt::AlignLeft));
        }
        default:
            return {};
    }
}

QVariant TableGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= columns_) return {};
        return fromTableText(table().fields()[static_cast<size_t>(section)].name);
    }
    // Only the row the views know as current carries a mark; every other section shows an empty
    // text, so the indicator column stays blank there.
    if (section != current_) return QString();
    switch (table().state()) {
        case TableState::Edit:
            return QString(QChar(kEditMark));
        case TableState::Insert:
            return QString(QChar(kInsertMark));
        default:
            return QString(QChar(kCurrentMark));
    }
}

Qt::ItemFlags TableGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

void TableGridModel::writeCell(const QModelIndex& index, const QString& text) {
    Table& t = table();
    const auto row = static_cast<size_t>(index.row());
    const auto field = static_cast<size_t>(index.column());
    // A row in Edit or Insert is never left from here: the table moves to the cell's row only
    // while browsing.
    if (t.position() != row && t.state() == TableState::Browse) t.moveTo(row);
    if (t.state() == TableState::Browse) t.edit();
    if (text.isEmpty()) {
        t.setNull(field);
    } else {
        t.setString(field, toFieldText(t.fields()[field].type, text));
    }
}

bool TableGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid()) return false;
    try {
        writeCell(index, value.toString());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TableGridModel::rowChanged(int row) {
    // With no columns, index(row, columns_ - 1) would have a negative column, so no signal is
    // sent.
    if (row < 0 || row >= rows_ || columns_ == 0) return;
    emit dataChanged(index(row, 0), index(row, columns_ - 1), {Qt::DisplayRole, Qt::EditRole});
}

void TableGridModel::indicatorChanged(int row) {
    if (row >= 0 && row < rows_) emit headerDataChanged(Qt::Vertical, row, row);
}

// Everything afresh: opened, closed, emptied, loaded, or views resumed.
void TableGridModel::resync() {
    changingRows_ = true;
    beginResetModel();
    const Table& t = table();
    rows_ = t.active() ? static_cast<int>(t.rowCount()) : 0;
    columns_ = t.active() ? static_cast<int>(t.declaredFields().size()) : 0;
    current_ = currentRow();
    inserting_ = t.active() && t.state() == TableState::Insert;
    endResetModel();
    changingRows_ = false;
    // Emitted after the reset has ended and changingRows_ is clear, so grids move to the table's
    // row in the rebuilt model as a follow and not as an operator's move.
    emit currentRowChanged(current_);
}

void TableGridModel::tableChanged(const Table& t, TableEvent event) {
    if (!t.active() || event == TableEvent::Opened || event == TableEvent::Closed ||
        event == TableEvent::DataChanged) {
        resync();
        return;
    }
    const int rows = static_cast<int>(t.rowCount());
    const bool inserting = t.state() == TableState::Insert;
    const int previous = current_;
    const int now = currentRow();

    // Example: the views know 10 rows, and the table now reports 11 and has just entered Insert at
    // position 4, so only model row 4 is announced. pending_ is cleared as soon as beginInsertRows
    // returns, because from endInsertRows on the views count the new row and rows map one to one.
    if (rows == rows_ + 1 && inserting && !inserting_) {
        // A new row appears at its place.
        changingRows_ = true;
        pending_ = Pending::RowAdded;
        pendingRow_ = now;
        beginInsertRows({}, now, now);
        pending_ = Pending::None;
        rows_ = rows;
        endInsertRows();
        changingRows_ = false;
    } else if (rows == rows_ - 1) {
        // An unchanged new row was dropped, or the current record deleted.
        const int gone = previous;
        changingRows_ = true;
        pending_ = Pending::RowRemoved;
        pendingRow_ = gone;
        beginRemoveRows({}, gone, gone);
        pending_ = Pending::None;
        rows_ = rows;
        endRemoveRows();
        changingRows_ = false;
    } else if (rows != rows_) {
        inserting_ = inserting;
        resync();
        return;
    }
    inserting_ = inserting;
    current_ = now;

    // Only these events can change the text of the current row's cells.
    if (event == TableEvent::FieldChanged || event == TableEvent::RecordPosted ||
        event == TableEvent::StateChanged) {
        rowChanged(now);
    }
    // The new row's indicator is refreshed even when the row stays the same, since its mark
    // follows the table's state.
    if (previous != now) indicatorChanged(previous);
    indicatorChanged(now);
    // A field change on the same row sends no currentRowChanged, so grids are not asked to follow
    // on each value typed.
    if (previous != now || event != TableEvent::FieldChanged) emit currentRowChanged(now);
}

}  // namespace varnello
