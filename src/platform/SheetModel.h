#pragma once

#include <QAbstractTableModel>

#include "import/WorkbookControl.h"

namespace varnello {

// The current sheet of a spreadsheet control as a table: rows 1 to MaxRow, columns up to the
// last one that holds a value (at least A to Z), cells as their displayed text. It follows
// the control: a new workbook, another sheet or another MaxRow resets it at once; moves of
// the active cell and scale changes are passed on as signals.
class SheetModel : public QAbstractTableModel, private WorkbookControl::Listener {
    Q_OBJECT

  public:
    explicit SheetModel(WorkbookControl& control, QObject* parent = nullptr);
    ~SheetModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    WorkbookControl& control() const { return control_; }

  signals:
    void activeCellChanged();
    void viewScaleChanged();
    void refreshRequested();

  private:
    void controlChanged(WorkbookControl::Change change) override;
    void takeShape();

    WorkbookControl& control_;
    int rows_ = 0;
    int columns_ = 0;
};

}  // namespace varnello
