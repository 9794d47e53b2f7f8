#include "shell/TableGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <algorithm>
#include <vector>

#include "datastore/Table.h"
#include "platform/MessageBoxes.h"
#include "platform/TableText.h"
#include "shell/Application.h"
#include "shell/TableGridModel.h"

namespace varnello {

namespace {

constexpr int kRowHeight = 18;
constexpr int kIndicatorWidth = 12;

// Every grid that exists, so that a table's other views can ask the grids bound to it to store
// their typed text first.
std::vector<TableGrid*>& liveGrids() {
    static std::vector<TableGrid*> grids;
    return grids;
}

// The characters a cell of a field accepts while it is typed into: digits and signs for
// integers, also the exponent letters and the decimal separator for floats, anything else for
// text and date-times.
bool fieldAccepts(const FieldDef& field, char decimalSeparator, QChar c) {
    switch (field.type) {
        case FieldType::Integer:
            return c.isDigit() || c == u'+' || c == u'-';
        case FieldType::Float:
            return c.isDigit() || c == u'+' || c == u'-' || c == u'E' || c == u'e' ||
                   c == QLatin1Char(decimalSeparator);
        default:
            return true;
    }
}

// Line editors that cut text to the field's size, drop the characters a number cell does not
// accept (with a beep), and store the cell at once on Enter.
class CellDelegate : public QStyledItemDelegate {
  public:
    explicit CellDelegate(TableGridModel& model, QObject* parent)
        : QStyledItemDelegate(parent), model_(model) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        const FieldDef& field = model_.table().fields()[static_cast<size_t>(index.column())];
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        editor->setProperty(kFieldProperty, index.column());
        if (field.type == FieldType::String && field.size > 0) editor->setMaxLength(field.size);
        return editor;
    }

  protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* editor = qobject_cast<QLineEdit*>(object);
        // An editor that loses the focus because its grid is hidden (another tab comes to the
        // front) stays open: whoever hid it has the grid store the text, and can bring it back
        // when the text does not convert.
        if (editor != nullptr && event->type() == QEvent::FocusOut && !editor->isVisible())
            return false;
        if (editor == nullptr || event->type() != QEvent::KeyPress)
            return QStyledItemDelegate::eventFilter(object, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
            return true;
        }
        if (key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ControlModifier)) {
            // Ctrl+Delete deletes the row, also from an open editor: the key goes on to the
            // grid instead of deleting a word.
            event->ignore();
            return true;
        }
        const QString text = key->text();
        const bool typed = !text.isEmpty() && text[0].isPrint() &&
                           !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (typed) {
            const Table& table = model_.table();
            const FieldDef& field =
                table.fields()[static_cast<size_t>(editor->property(kFieldProperty).toInt())];
            for (const QChar c : text) {
                if (!fieldAccepts(field, table.regionalFormats().decimalSeparator, c)) {
                    QApplication::beep();
                    return true;
                }
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

  private:
    static constexpr const char* kFieldProperty = "fieldIndex";
    TableGridModel& model_;
};

}  // namespace

TableGrid::TableGrid(DataSource& source, MessageBoxes& messages, QWidget* parent)
    : QTableView(parent), model_(new TableGridModel(source, this)), messages_(messages) {
    // Fixed row heights keep a table of 655,360 rows as cheap to show as one of 60. They are
    // set before the model arrives: changing them afterwards touches every row.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setFixedWidth(kIndicatorWidth);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setModel(model_);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    setItemDelegate(new CellDelegate(*model_, this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::EditKeyPressed);
    setTabKeyNavigation(true);
    setWordWrap(false);
    connect(model_, &TableGridModel::currentRowChanged, this, &TableGrid::followTable);
    connect(model_, &QAbstractItemModel::modelReset, this, &TableGrid::setColumnWidths);
    setColumnWidths();
    followTable(model_->currentRow());
    liveGrids().push_back(this);
}

TableGrid::~TableGrid() {
    std::erase(liveGrids(), this);
}

bool TableGrid::commitPendingEdits(const DataSource& source) {
    const std::vector<TableGrid*> grids = liveGrids();
    return std::all_of(grids.begin(), grids.end(), [&](TableGrid* grid) {
        return &grid->model_->source() != &source || grid->commitPendingEdit();
    });
}

bool TableGrid::commitPendingEditsIn(const QWidget& container) {
    const QList<TableGrid*> grids = container.findChildren<TableGrid*>();
    return std::all_of(grids.begin(), grids.end(),
                       [](TableGrid* grid) { return grid->commitPendingEdit(); });
}

void TableGrid::discardPendingEdits(const DataSource& source) {
    const std::vector<TableGrid*> grids = liveGrids();
    for (TableGrid* grid : grids) {
        if (&grid->model_->source() == &source) grid->discardPendingEdit();
    }
}

QWidget* TableGrid::openEditor() const {
    // A row removed or a model reset takes the editor away without closing it through the
    // grid; its cell is then gone.
    if (editor_ == nullptr || !editorIndex_.isValid() || indexWidget(editorIndex_) != editor_)
        return nullptr;
    return editor_;
}

bool TableGrid::commitPendingEdit() {
    QWidget* editor = openEditor();
    if (editor == nullptr) return true;
    if (!storeEditorText(editor)) {
        editor->setFocus();
        return false;
    }
    forgetEditor(editor);
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    dropUnchangedNewRowOnLeaving();
    return true;
}

void TableGrid::discardPendingEdit() {
    QWidget* editor = openEditor();
    if (editor == nullptr) return;
    forgetEditor(editor);
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TableGrid::forgetEditor(QWidget* editor) {
    if (editor != editor_) return;
    editor_ = nullptr;
    editorIndex_ = QPersistentModelIndex();
}

Table& TableGrid::table() const {
    return model_->table();
}

template <class Operation>
void TableGrid::guarded(Operation&& operation) {
    try {
        operation();
    } catch (const std::exception& error) {
        reportingError_ = true;
        showDefaultError(messages_, error);
        reportingError_ = false;
    }
}

// Columns as wide as their fields' values usually are, within reason.
void TableGrid::setColumnWidths() {
    const QFontMetrics metrics(font());
    const int digit = metrics.horizontalAdvance(QLatin1Char('0'));
    const Table& t = table();
    if (!t.active()) return;
    for (int column = 0; column < model_->columnCount(); ++column) {
        const FieldDef& field = t.fields()[static_cast<size_t>(column)];
        int characters = 10;
        switch (field.type) {
            case FieldType::String:
                characters = std::clamp(field.size, 4, 20);
                break;
            case FieldType::DateTime:
                characters = 18;
                break;
            default:
                break;
        }
        const int title = metrics.horizontalAdvance(fromTableText(field.name));
        setColumnWidth(column, std::max(characters * digit, title) + 8);
    }
}

// The table made another row current: the grid follows it, in the same column.
void TableGrid::followTable(int row) {
    if (row < 0 || operatorMoving_) return;
    const int column = std::max(currentIndex().column(), 0);
    if (currentIndex().row() == row && currentIndex().isValid()) return;
    // The table left the editor's row without asking the grid to store the typed text first:
    // that row's edit has ended, so the text has no row to go to and must not reach this one.
    if (openEditor() != nullptr && editorIndex_.row() != row) discardPendingEdit();
    following_ = true;
    setCurrentIndex(model_->index(row, column));
    following_ = false;
}

void TableGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    commitFailed_ = false;
    QTableView::currentChanged(current, previous);  // commits and closes an open editor
    if (following_ || model_->changingRows() || !current.isValid()) return;
    if (commitFailed_) {
        // The cell left behind did not convert: stay on it with the typed text.
        following_ = true;
        setCurrentIndex(previous);
        following_ = false;
        return;
    }
    if (previous.isValid() && current.row() == previous.row()) return;
    // Moving to another row posts the row's changes or drops an unchanged new row; the row
    // moved to is followed through that drop.
    const QPersistentModelIndex target(current);
    operatorMoving_ = true;
    guarded([&] {
        Table& t = table();
        t.endEdit();
        if (target.isValid() && static_cast<int>(t.position()) != target.row())
            t.moveTo(static_cast<size_t>(target.row()));
    });
    operatorMoving_ = false;
    followTable(model_->currentRow());
}

bool TableGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    const bool opens = index.isValid() && state() != EditingState &&
                       (trigger == AllEditTriggers || (editTriggers() & trigger));
    if (opens && table().active() && table().state() == TableState::Browse) {
        // Typing into a cell starts editing its row.
        bool started = false;
        guarded([&] {
            if (static_cast<int>(table().position()) != index.row())
                table().moveTo(static_cast<size_t>(index.row()));
            table().edit();
            started = true;
        });
        if (!started) return false;
    }
    if (!QTableView::edit(index, trigger, event)) return false;
    // The editor belongs to this cell for as long as it is open, wherever the current cell
    // goes meanwhile.
    if (QWidget* editor = indexWidget(index); editor != nullptr && editor != editor_) {
        editor_ = editor;
        editorIndex_ = index;
    }
    return true;
}

bool TableGrid::storeEditorText(QWidget* editor) {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line == nullptr || editor != openEditor()) return true;
    const QModelIndex index = editorIndex_;
    if (line->text() == model_->data(index, Qt::EditRole).toString()) return true;  // unchanged
    bool stored = false;
    guarded([&] {
        model_->writeCell(index, line->text());
        stored = true;
    });
    return stored;
}

void TableGrid::commitData(QWidget* editor) {
    if (reportingError_) return;
    if (!storeEditorText(editor)) commitFailed_ = keepEditor_ = true;
}

void TableGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (reportingError_ || keepEditor_) {
        if (!reportingError_) keepEditor_ = false;
        editor->setFocus();
        return;  // the cell keeps the typed text
    }
    forgetEditor(editor);
    QTableView::closeEditor(editor, hint);
    dropUnchangedNewRowOnLeaving();
}

// The focus left the grid from its editor for another control of the window: as when it
// leaves the grid itself, a new row that was never changed goes again.
void TableGrid::dropUnchangedNewRowOnLeaving() {
    const QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || focus == this || isAncestorOf(focus) || focus->window() != window())
        return;
    Table& t = table();
    if (t.active() && t.state() == TableState::Insert && !t.modified())
        guarded([&] { t.cancel(); });
}

bool TableGrid::acceptsCharacter(int column, QChar c) const {
    if (column < 0 || column >= model_->columnCount()) return true;
    return fieldAccepts(table().fields()[static_cast<size_t>(column)],
                        table().regionalFormats().decimalSeparator, c);
}

void TableGrid::deleteCurrentRow() {
    if (!table().active() || table().rowCount() == 0) return;
    if (!commitPendingEdit()) return;
    if (!messages_.show(MessageKind::Confirm, QStringLiteral("Confirm"),
                        QStringLiteral("Delete record?"))) {
        return;
    }
    guarded([&] { table().deleteRecord(); });
}

void TableGrid::keyPressEvent(QKeyEvent* event) {
    Table& t = table();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (!t.active()) {
        QTableView::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Insert:
            if (plain) {
                if (commitPendingEdit()) guarded([&] { t.insert(); });
                return;
            }
            break;
        case Qt::Key_Delete:
            if (event->modifiers() & Qt::ControlModifier) {
                deleteCurrentRow();
                return;
            }
            break;
        case Qt::Key_Escape:
            // With no editor open, Escape abandons the row's edit.
            guarded([&] { t.cancel(); });
            return;
        case Qt::Key_Down:
            if (plain && (t.rowCount() == 0 || currentIndex().row() + 1 == model_->rowCount())) {
                if (!commitPendingEdit()) return;
                const bool unchangedNewRow = t.state() == TableState::Insert && !t.modified();
                if (!unchangedNewRow) guarded([&] { t.append(); });
                return;
            }
            break;
        default:
            break;
    }
    const QString text = event->text();
    if (plain && !text.isEmpty() && text[0].isPrint() &&
        !acceptsCharacter(currentIndex().column(), text[0])) {
        QApplication::beep();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TableGrid::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    // Leaving the grid drops a new row that was never changed; a dialog or menu taking the
    // focus for a moment is not leaving it.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    const QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && isAncestorOf(focus)) return;
    Table& t = table();
    if (t.active() && t.state() == TableState::Insert && !t.modified())
        guarded([&] { t.cancel(); });
}

}  // namespace varnello
