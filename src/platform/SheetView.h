#pragma once

#include <QWidget>

#include "import/WorkbookControl.h"

class QLocale;
class QTableView;

namespace varnello {

class SheetModel;

// The regional settings of a locale as the workbook texts use them: decimal and thousands
// separators, and the short date of the built-in date formats.
xls::FormatOptions formatOptionsOf(const QLocale& locale);

// The view of a spreadsheet control: its current sheet with row and column headers, the
// active cell marked, scaled by the control's view scale. The dialog and the Spreadsheets
// tab embed it. Only the visible cells are drawn, so a sheet of 65,536 rows stays fast;
// moves of the active cell are gathered and shown once the event loop runs. It gives the
// control the regional settings of the system, so that Text reads as the view shows.
class SheetView : public QWidget {
    Q_OBJECT

  public:
    explicit SheetView(WorkbookControl& control, QWidget* parent = nullptr);

    QTableView* table() const { return table_; }
    SheetModel* model() const { return model_; }

  private:
    void scheduleActiveCell();
    void showActiveCell();
    void applyScale();

    WorkbookControl& control_;
    SheetModel* model_;
    QTableView* table_;
    QFont baseFont_;
    bool activeCellPending_ = false;
    bool followingControl_ = false;
};

}  // namespace varnello
