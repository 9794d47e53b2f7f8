/*
 * Shows a strip of tool buttons that moves through and edits one data source's table. The
 * constructor sorts and deduplicates the requested kinds and builds one button per kind with a
 * painted glyph. It splits the widget's width among the buttons and then attaches to the source.
 * Both the source's notifications and each action recompute which buttons are enabled. A click
 * goes through runAction to perform. perform first has the grids bound to the same source store or
 * discard their typed text, then runs the table operation, and any thrown error goes to the
 * default error box. kinds_ and buttons_ stay parallel by index, and button looks a kind up
 * through that index.
 */
#include "shell/TableNavigator.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QToolButton>
#include <algorithm>

#include "common/Error.h"
#include "datastore/Table.h"
#include "platform/MessageBoxes.h"
#include "shell/Application.h"
#include "shell/TableGrid.h"

namespace varnello {

namespace {

constexpr int kButtonWidth = 24;
constexpr int kHeight = 25;
constexpr int kGlyphSize = 16;

// The name serves as both the button's object name and its tooltip.
const char* buttonName(NavigatorButton kind) {
    switch (kind) {
        case NavigatorButton::First:
            return "First";
        case NavigatorButton::Prior:
            return "Prior";
        case NavigatorButton::Next:
            return "Next";
        case NavigatorButton::Last:
            return "Last";
        case NavigatorButton::Insert:
            return "Insert";
        case NavigatorButton::Delete:
            return "Delete";
        case NavigatorButton::Edit:
            return "Edit";
        case NavigatorButton::Post:
            return "Post";
        case NavigatorButton::Cancel:
            return "Cancel";
        case NavigatorButton::Refresh:
            return "Refresh";
    }
    return "";
}

void fillTriangle(QPainter& p, QPointF a, QPointF b, QPointF c) {
    p.drawPolygon(QPolygonF({a, b, c}));
}

// The button's glyph, drawn in black on a transparent 16-pixel square; the icon derives the
// greyed form of a disabled button from it.
QIcon glyph(NavigatorButton kind) {
    // Coordinates are pixels of the 16-pixel square with 8 as its centre line, so Prior and Next,
    // and First and Last, mirror each other around it.
    QPixmap pixmap(kGlyphSize, kGlyphSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Filled shapes are drawn without an outline; Post, Cancel and Refresh set their own pens.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    switch (kind) {
        case NavigatorButton::First:
            p.drawRect(QRectF(4, 3, 2, 10));
            fillTriangle(p, {12, 3}, {12, 13}, {7, 8});
            break;
        case NavigatorButton::Prior:
            fillTriangle(p, {10.5, 3}, {10.5, 13}, {5.5, 8});
            break;
        case NavigatorButton::Next:
            fillTriangle(p, {5.5, 3}, {5.5, 13}, {10.5, 8});
            break;
        case NavigatorButton::Last:
            fillTriangle(p, {4, 3}, {4, 13}, {9, 8});
            p.drawRect(QRectF(10, 3, 2, 10));
            break;
        case NavigatorButton::Insert:
            p.drawRect(QRectF(3, 7, 10, 2));
            p.drawRect(QRectF(7, 3, 2, 10));
            break;
        case NavigatorButton::Delete:
            p.drawRect(QRectF(3, 7, 10, 2));
            break;
        case NavigatorButton::Edit:
            fillTriangle(p, {3, 11}, {13, 11}, {8, 5});
            break;
        case NavigatorButton::Post: {
            p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QPolygonF({{3, 8}, {6.5, 11.5}, {13, 4}}));
            break;
        }
        case NavigatorButton::Cancel:
            p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(4, 4), QPointF(12, 12));
            p.drawLine(QPointF(12, 4), QPointF(4, 12));
            break;
        case NavigatorButton::Refresh: {
            // Three quarters of a circle, open at the top right, with an arrowhead at its end.
            p.setPen(QPen(Qt::black, 1.6, Qt::SolidLine, Qt::FlatCap));
            p.setBrush(Qt::NoBrush);
            // QPainter angles are in sixteenths of a degree: the arc starts at 60 degrees and
            // sweeps 270 degrees counterclockwise, leaving the span from 330 to 60 degrees open.
            p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 270 * 16);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            fillTriangle(p, {9.5, 1.5}, {13.5, 4.5}, {9, 7});
            break;
        }
    }
    p.end();
    return QIcon(pixmap);
}

}  // namespace

// Every kind, for a navigator that shows them all.
std::vector<NavigatorButton> TableNavigator::allButtons() {
    return {NavigatorButton::First,  NavigatorButton::Prior,  NavigatorButton::Next,
            NavigatorButton::Last,   NavigatorButton::Insert, NavigatorButton::Delete,
            NavigatorButton::Edit,   NavigatorButton::Post,   NavigatorButton::Cancel,
            NavigatorButton::Refresh};
}

TableNavigator::TableNavigator(DataSource* source, MessageBoxes* messages,
                               std::vector<NavigatorButton> buttons, QWidget* parent)
    : QWidget(parent), messages_(messages), kinds_(std::move(buttons)) {
    // Sorting and dropping repeats gives the buttons a fixed order whatever the caller passed; for
    // example, {Next, First, Next} yields First then Next, in the enum's order.
    std::sort(kinds_.begin(), kinds_.end());
    kinds_.erase(std::unique(kinds_.begin(), kinds_.end()), kinds_.end());
    // Neither the strip nor its buttons take the focus, so a click leaves it with the grid or cell
    // editor that holds it.
    setFocusPolicy(Qt::NoFocus);
    for (NavigatorButton kind : kinds_) {
        auto* button = new QToolButton(this);
        const QString name = QString::fromLatin1(buttonName(kind));
        button->setObjectName(name);
        button->setToolTip(name);
        button->setIcon(glyph(kind));
        button->setIconSize(QSize(kGlyphSize, kGlyphSize));
        button->setFocusPolicy(Qt::NoFocus);
        // Buttons start disabled; setDataSource at the end enables those the table's state allows.
        button->setEnabled(false);
        // kind is captured by value, so each button runs its own action.
        connect(button, &QToolButton::clicked, this, [this, kind] { runAction(kind); });
        buttons_.push_back(button);
    }
    // The starting size gives each button 24 pixels; layoutButtons then divides whatever width the
    // widget ends up with.
    resize(kButtonWidth * static_cast<int>(kinds_.size()), kHeight);
    layoutButtons();
    setDataSource(source);
}

TableNavigator::~TableNavigator() {
    // Detaching keeps the source from notifying a destroyed navigator.
    if (source_ != nullptr) source_->detach(this);
}

void TableNavigator::setDataSource(DataSource* source) {
    // The previous source is detached first, so the navigator observes at most one source; a null
    // source leaves every button disabled.
    if (source_ != nullptr) source_->detach(this);
    source_ = source;
    if (source_ != nullptr) source_->attach(this);
    updateButtons();
}

QToolButton* TableNavigator::button(NavigatorButton kind) const {
    for (size_t i = 0; i < kinds_.size(); ++i) {
        if (kinds_[i] == kind) return buttons_[i];
    }
    return nullptr;
}

void TableNavigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutButtons();
}

void TableNavigator::layoutButtons() {
    const int count = static_cast<int>(buttons_.size());
    for (int i = 0; i < count; ++i) {
        // Integer division spreads the remainder. For example, a width of 100 over 3 buttons gives
        // edges at 0, 33, 66 and 100, so the widths are 33, 33 and 34.
        const int left = i * width() / count;
        const int right = (i + 1) * width() / count;
        buttons_[static_cast<size_t>(i)]->setGeometry(left, 0, right - left, height());
    }
}

// Every event, whatever it is, just recomputes the enabled states.
void TableNavigator::tableChanged(const Table& /*table*/, TableEvent /*event*/) {
    updateButtons();
}

void TableNavigator::updateButtons() {
    const Table* table = source_ != nullptr ? &source_->table() : nullptr;
    const bool open = table != nullptr && table->active();
    // The rows are those a view shows: a row being inserted counts, and is the current one.
    const size_t rows = open ? table->rowCount() : 0;
    const size_t position = open ? table->position() : 0;
    const bool editing =
        open && (table->state() == TableState::Edit || table->state() == TableState::Insert);
    // With no rows, both ends count as reached and all four move buttons are disabled. Example: 5
    // rows at position 4 sets atLast, which disables Next and Last but leaves First and Prior
    // enabled.
    const bool atFirst = rows == 0 || position == 0;
    const bool atLast = rows == 0 || position + 1 >= rows;
    for (size_t i = 0; i < kinds_.size(); ++i) {
        bool enabled = false;
        switch (kinds_[i]) {
            case NavigatorButton::First:
            case NavigatorButton::Prior:
                enabled = !atFirst;
                break;
            case NavigatorButton::Next:
            case NavigatorButton::Last:
                enabled = !atLast;
                break;
            case NavigatorButton::Insert:
            case NavigatorButton::Refresh:
                enabled = true;
                break;
            case NavigatorButton::Delete:
                enabled = rows > 0;
                break;
            case NavigatorButton::Edit:
                enabled = !editing;
                break;
            case NavigatorButton::Post:
            case NavigatorButton::Cancel:
                enabled = editing;
                break;
        }
        // With no source or a closed table nothing is enabled, whatever the kind would allow.
        buttons_[i]->setEnabled(open && enabled);
    }
}

void TableNavigator::runAction(NavigatorButton kind) {
    try {
        perform(kind);
    } catch (const std::exception& error) {
        showDefaultError(messages_, error);
    }
    updateButtons();  // also after a failure, which may have left the table elsewhere
}

void TableNavigator::perform(NavigatorButton kind) {
    // Without a source, a click does nothing.
    if (source_ == nullptr) return;
    // Text typed into a grid of this table goes into its cell before anything else happens to
    // the table; Cancel abandons it. Text that does not convert stops the action.
    if (kind == NavigatorButton::Cancel) {
        TableGrid::discardPendingEdits(*source_);
    } else if (!TableGrid::commitPendingEdits(*source_)) {
        return;
    }
    Table& table = source_->table();
    switch (kind) {
        case NavigatorButton::First:
            table.first();
            break;
        case NavigatorButton::Prior:
            table.prior();
            break;
        case NavigatorButton::Next:
            table.next();
            break;
        case NavigatorButton::Last:
            table.last();
            break;
        case NavigatorButton::Insert:
            table.insert();
            break;
        case NavigatorButton::Delete: {
            // A QtMessageBoxes built here asks for confirmation when the navigator was given no
            // message boxes.
            QtMessageBoxes realBoxes;
            MessageBoxes& boxes = messages_ != nullptr ? *messages_ : realBoxes;
            // Deleting while a row is inserted drops the new row.
            if (boxes.show(MessageKind::Confirm, QStringLiteral("Confirm"),
                           QStringLiteral("Delete record?"))) {
                table.deleteRecord();
            }
            break;
        }
        case NavigatorButton::Edit:
            table.edit();
            break;
        case NavigatorButton::Post:
            table.post();
            break;
        case NavigatorButton::Cancel:
            table.cancel();
            break;
        case NavigatorButton::Refresh:
            refresh(table);
            break;
    }
}

// The tables have no source to reload from: Refresh ends the edit in progress and then fails,
// telling apart a table that holds logged changes.
void TableNavigator::refresh(Table& table) {
    table.endEdit();
    // The closed-table error is reported before the change log is read.
    if (!table.active()) throw Error("Cannot perform this operation on a closed dataset");
    if (!table.store().changeLog().empty()) {
        throw Error(table.name() + ": Must apply updates before refreshing data");
    }
    throw Error(table.name() + ": Missing data provider or data packet");
}

}  // namespace varnello
