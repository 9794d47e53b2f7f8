/*
 * Presents the control's current sheet as a Qt table model whose indices start at 0, while the
 * control's rows and columns start at 1. takeShape caches the row and column counts. The model
 * re-reads them only inside a reset, when the workbook, the sheet or MaxRow changes; other changes
 * of the control become dataChanged or the model's own signals. The shape is taken before the
 * listener is registered, and the listener is removed in the destructor.
 */
#include "platform/SheetModel.h"

#include <algorithm>

#include "import/ColumnLetters.h"
#include "platform/TableText.h"

namespace varnello {

namespace {
constexpr int kMinimumColumns = 26;
}

SheetModel::SheetModel(WorkbookControl& control, QObject* parent)
    : QAbstractTableModel(parent), control_(control) {
    takeShape();
    control_.addListener(this);
}

SheetModel::~SheetModel() {
    control_.removeListener(this);
}

void SheetModel::takeShape() {
    rows_ = control_.maxRow();
    // With values only up to column C the model still shows 26 columns, A to Z.
    columns_ = std::max(control_.lastValueColumn(), kMinimumColumns);
}

int SheetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int SheetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

QVariant SheetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_ || index.column() >= columns_) return {};
    // Model cell (0, 0) is the control's cell (1, 1).
    const int32_t row = index.row() + 1;
    const int32_t col = index.column() + 1;
    switch (role) {
        case Qt::DisplayRole: {
            const std::string text = control_.cellText(row, col);
            // An empty text gives no value rather than an empty string.
            if (text.empty()) return {};
            return fromCoreText(text);
        }
        case Qt::TextAlignmentRole: {
            // As spreadsheets do: numbers to the right, truth values and errors centred.
            const xls::Cell* cell = control_.cellAt(row, col);
            // A cell that does not exist is aligned as text is.
            if (!cell || cell->kind == xls::CellKind::Text) {
                return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
            }
            if (cell->kind == xls::CellKind::Number) {
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            }
            return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignVCenter);
        }
        default:
            return {};
    }
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || section < 0) return {};
    if (orientation == Qt::Horizontal) {
        if (section >= columns_) return {};
        return fromCoreText(columnNumberToLetters(section + 1));
    }
    if (section >= rows_) return {};
    // Row headers count from 1, like the control's rows.
    return section + 1;
}

void SheetModel::controlChanged(WorkbookControl::Change change) {
    switch (change) {
        case WorkbookControl::Change::Workbook:
        case WorkbookControl::Change::Sheet:
        case WorkbookControl::Change::MaxRow:
            // takeShape runs inside the reset so that views never see the counts change outside
            // one. The active cell is announced again afterwards, because its index may now point
            // elsewhere.
            beginResetModel();
            takeShape();
            endResetModel();
            emit activeCellChanged();
            break;
        case WorkbookControl::Change::ActiveCell:
            emit activeCellChanged();
            break;
        case WorkbookControl::Change::ViewScale:
            emit viewScaleChanged();
            break;
        case WorkbookControl::Change::Refresh:
            // An empty table has no valid corner index, so only refreshRequested is sent.
            if (rowCount() > 0 && columnCount() > 0) {
                emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
            }
            emit refreshRequested();
            break;
    }
}

}  // namespace varnello
