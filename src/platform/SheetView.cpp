/*
 * Shows the control's sheet in a read-only QTableView with single selection, and keeps the view's
 * current cell and the control's active cell in step both ways. followingControl_ breaks the loop:
 * while the view applies the control's cell it ignores its own currentChanged, and while it passes
 * the operator's move on it ignores the control's echo. Moves coming from the control are applied
 * later from the event loop, with at most one pending. applyScale sizes fonts, rows and columns
 * from the control's view scale, and runs again after every model reset.
 */
#include "platform/SheetView.h"

#include <algorithm>

#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/RegionalSettings.h"
#include "platform/SheetModel.h"
#include "platform/TableText.h"

namespace varnello {

namespace {
// Cell size at scale 100, in pixels.
constexpr int kColumnWidth = 72;
constexpr int kMaxColumnWidth = 320;
constexpr int kRowPadding = 6;
constexpr int kCellPadding = 10;
// Columns are made as wide as the texts of the first rows need; measuring every row of a
// large sheet would make loading slow.
constexpr int kMeasuredRows = 200;
}  // namespace

// The separators follow regionalFormatsOf. For example, a decimal point "," with a group separator
// "," turns the thousands separator into ".".
xls::FormatOptions formatOptionsOf(const QLocale& locale) {
    xls::FormatOptions options;
    options.decimalSeparator = asciiSeparator(locale.decimalPoint(), '.');
    options.thousandsSeparator = asciiSeparator(locale.groupSeparator(), ' ');
    if (options.thousandsSeparator == options.decimalSeparator) {
        options.thousandsSeparator = options.decimalSeparator == ',' ? '.' : ',';
    }
    // Qt's date letters as format-code letters: months are "M" there, "m" here, and
    // literal text is quoted with ' there and " here.
    const QString qtFormat = locale.dateFormat(QLocale::ShortFormat);
    QString code;
    bool quoted = false;
    for (const QChar c : qtFormat) {
        // Each quote flips the quoted state and becomes a double quote, so d 'de' MMMM turns into
        // d "de" mmmm.
        if (c == '\'') {
            quoted = !quoted;
            code += '"';
        } else if (!quoted && c == 'M') {
            code += 'm';
        } else {
            code += c;
        }
    }
    // An empty pattern leaves the options' default short date in place.
    if (!code.isEmpty()) options.shortDate = toCoreText(code);
    return options;
}

SheetView::SheetView(WorkbookControl& control, QWidget* parent)
    : QWidget(parent),
      control_(control),
      model_(new SheetModel(control, this)),
      table_(new QTableView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);
    table_->setModel(model_);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectItems);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    // Fixed sizes: the headers never measure the 65,536 rows.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table_->horizontalHeader()->setHighlightSections(true);
    baseFont_ = table_->font();
    // The format options are set before applyScale measures the first rows' text.
    control_.setFormatOptions(formatOptionsOf(QLocale::system()));
    applyScale();

    connect(model_, &SheetModel::activeCellChanged, this, &SheetView::scheduleActiveCell);
    connect(model_, &SheetModel::viewScaleChanged, this, &SheetView::applyScale);
    connect(model_, &SheetModel::refreshRequested, table_->viewport(),
            qOverload<>(&QWidget::update));
    connect(model_, &QAbstractItemModel::modelReset, this, &SheetView::applyScale);
    // The operator moving the active cell moves the control's.
    connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // A cleared selection reports an invalid current index; it leaves the control's
                // cell as it is.
                if (followingControl_ || !current.isValid()) return;
                followingControl_ = true;
                control_.setRow(current.row() + 1);
                control_.setCol(current.column() + 1);
                followingControl_ = false;
            });
    scheduleActiveCell();
}

void SheetView::scheduleActiveCell() {
    // Several changes before the timer fires give one showActiveCell; the control's echo of the
    // operator's own move is ignored.
    if (followingControl_ || activeCellPending_) return;
    activeCellPending_ = true;
    QTimer::singleShot(0, this, &SheetView::showActiveCell);
}

void SheetView::showActiveCell() {
    activeCellPending_ = false;
    // A control cell outside the shown shape, such as row 0 or column 27 when 26 are shown, gives
    // an invalid index.
    const QModelIndex index = model_->index(control_.row() - 1, control_.col() - 1);
    followingControl_ = true;
    if (index.isValid()) {
        table_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        table_->scrollTo(index);
    } else {
        // An active cell outside the shown rows and columns has no mark.
        table_->selectionModel()->clear();
    }
    followingControl_ = false;
}

void SheetView::applyScale() {
    const double scale = control_.viewScale() / 100.0;
    QFont font = baseFont_;
    // A font sized in pixels reports a point size of -1, so its pixel size is scaled instead, and
    // never below 1.
    if (baseFont_.pointSizeF() > 0) {
        font.setPointSizeF(baseFont_.pointSizeF() * scale);
    } else {
        font.setPixelSize(std::max(1, static_cast<int>(baseFont_.pixelSize() * scale)));
    }
    table_->setFont(font);
    table_->horizontalHeader()->setFont(font);
    table_->verticalHeader()->setFont(font);
    // For example, at scale 150 with a scaled font height of 16, rows are 16 + 9 = 25 pixels.
    const int rowHeight = QFontMetrics(font).height() + static_cast<int>(kRowPadding * scale);
    table_->verticalHeader()->setMinimumSectionSize(1);
    table_->verticalHeader()->setDefaultSectionSize(rowHeight);
    table_->horizontalHeader()->setMinimumSectionSize(1);
    table_->horizontalHeader()->setDefaultSectionSize(static_cast<int>(kColumnWidth * scale));

    const QFontMetrics metrics(font);
    // Each column starts at the default width and grows for the longest of the first 200 rows. At
    // scale 100, a text 150 pixels wide gives 160, and a text 400 pixels wide is capped at 320.
    const int rows = std::min(model_->rowCount(), kMeasuredRows);
    for (int col = 0; col < model_->columnCount(); ++col) {
        int width = static_cast<int>(kColumnWidth * scale);
        for (int row = 0; row < rows; ++row) {
            const QString text = model_->data(model_->index(row, col)).toString();
            if (!text.isEmpty()) {
                width = std::max(width, metrics.horizontalAdvance(text) +
                                            static_cast<int>(kCellPadding * scale));
            }
        }
        // Columns are set one by one, so widths the operator dragged are replaced at every scale
        // change and reset.
        table_->horizontalHeader()->resizeSection(
            col, std::min(width, static_cast<int>(kMaxColumnWidth * scale)));
    }
}

}  // namespace varnello
