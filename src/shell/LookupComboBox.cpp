#include "shell/LookupComboBox.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWheelEvent>
#include <memory>

#include "common/Error.h"
#include "datastore/Table.h"
#include "platform/MessageBoxes.h"
#include "platform/TableText.h"
#include "shell/Application.h"

namespace varnello {

namespace {

constexpr int kWidth = 145;
constexpr int kHeight = 21;

// The key field of a row, none when it is null.
std::optional<std::string> keyAt(const Table& table, size_t row, size_t keyIndex) {
    if (table.isNullAt(row, keyIndex)) return std::nullopt;
    return table.asStringAt(row, keyIndex);
}

bool isSearchText(const QKeyEvent& event) {
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return false;
    }
    const QString text = event.text();
    if (text.isEmpty()) return false;
    for (QChar c : text) {
        if (!c.isPrint()) return false;
    }
    return true;
}

LookupComboBox::Clock steadyClock() {
    return [timer = std::make_shared<QElapsedTimer>()]() -> int64_t {
        if (!timer->isValid()) timer->start();
        return timer->elapsed();
    };
}

}  // namespace

LookupComboBox::LookupComboBox(DataSource* source, std::string keyField, std::string listField,
                               MessageBoxes* messages, QWidget* parent)
    : QComboBox(parent),
      keyField_(std::move(keyField)),
      listField_(std::move(listField)),
      messages_(messages),
      clock_(steadyClock()) {
    setEditable(false);
    resize(kWidth, kHeight);
    view()->installEventFilter(this);
    connect(this, &QComboBox::activated, this, &LookupComboBox::chooseRow);
    setDataSource(source);
}

LookupComboBox::~LookupComboBox() {
    if (source_ != nullptr) source_->detach(this);
}

void LookupComboBox::setDataSource(DataSource* source) {
    if (source_ != nullptr) source_->detach(this);
    source_ = source;
    if (source_ != nullptr) source_->attach(this);
    rebuild();
}

std::string LookupComboBox::key() const {
    if (!key_) {
        throw Error(formatMessage("Could not convert variant of type (%s) into type (%s)",
                                  {"Null", "String"}));
    }
    return *key_;
}

void LookupComboBox::tableChanged(const Table& /*table*/, TableEvent /*event*/) {
    rebuild();
}

// Reads the list and the key field of every row afresh; the items are replaced only when the
// list changed, so that an open list keeps its highlight.
void LookupComboBox::rebuild() {
    QStringList names;
    keys_.clear();
    const Table* table = source_ != nullptr ? &source_->table() : nullptr;
    if (table != nullptr && table->active()) {
        const int keyIndex = table->fieldIndex(keyField_);
        const int listIndex = table->fieldIndex(listField_);
        if (keyIndex >= 0 && listIndex >= 0) {
            const size_t rows = table->rowCount();
            names.reserve(static_cast<qsizetype>(rows));
            keys_.reserve(rows);
            for (size_t row = 0; row < rows; ++row) {
                names.push_back(
                    fromFieldText(table->fields()[static_cast<size_t>(listIndex)].type,
                                  table->asStringAt(row, static_cast<size_t>(listIndex))));
                keys_.push_back(keyAt(*table, row, static_cast<size_t>(keyIndex)));
            }
        }
    }
    if (names != names_) {
        names_ = std::move(names);
        const QSignalBlocker quiet(this);
        clear();
        addItems(names_);
    }
    showKey();
}

int LookupComboBox::firstRowWithKey() const {
    if (!key_) return -1;
    for (size_t row = 0; row < keys_.size(); ++row) {
        if (keys_[row] == key_) return static_cast<int>(row);
    }
    return -1;
}

void LookupComboBox::showKey() {
    const int row = firstRowWithKey();
    if (currentIndex() != row) setCurrentIndex(row);
}

void LookupComboBox::chooseRow(int row) {
    bool chosen = false;
    try {
        if (source_ == nullptr || row < 0 || static_cast<size_t>(row) >= keys_.size()) return;
        Table& table = source_->table();
        key_ = keys_[static_cast<size_t>(row)];
        chosen = true;
        // The table's current row follows: end an edit in progress (which may drop a new row
        // and so shift the rows), then go to the first row with the key; a null key finds the
        // first row whose key field is null.
        table.endEdit();
        const size_t keyIndex = table.fieldByName(keyField_);
        for (size_t r = 0; r < table.rowCount(); ++r) {
            if (keyAt(table, r, keyIndex) == key_) {
                table.moveTo(r);
                break;
            }
        }
    } catch (const std::exception& error) {
        showDefaultError(messages_, error);
    }
    showKey();
    if (chosen) emit keyChosen();
}

void LookupComboBox::step(int delta) {
    if (keys_.empty()) return;
    const int current = firstRowWithKey();
    const int target = current < 0 ? 0 : current + delta;
    if (target < 0 || static_cast<size_t>(target) >= keys_.size()) return;
    chooseRow(target);
}

// Extends the search text by `text` when some row's list value begins with the result, and
// chooses the first such row; a pause of more than two seconds starts a new search.
void LookupComboBox::search(const QString& text) {
    const int64_t now = clock_();
    if (now - lastSearchKey_ > kSearchPauseMs) searchText_.clear();
    lastSearchKey_ = now;
    const QString candidate = searchText_ + text;
    if (candidate.size() > kMaxSearchLength) return;
    for (qsizetype row = 0; row < names_.size(); ++row) {
        if (names_[row].startsWith(candidate, Qt::CaseInsensitive)) {
            searchText_ = candidate;
            chooseRow(static_cast<int>(row));
            return;
        }
    }
}

void LookupComboBox::togglePopup() {
    if (view()->isVisible()) {
        hidePopup();
    } else {
        showPopup();
    }
}

void LookupComboBox::keyPressEvent(QKeyEvent* event) {
    const bool alt = event->modifiers() & Qt::AltModifier;
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (alt) {
                togglePopup();
            } else {
                step(event->key() == Qt::Key_Up ? -1 : 1);
            }
            return;
        case Qt::Key_F4:
            togglePopup();
            return;
        default:
            if (isSearchText(*event)) {
                search(event->text());
                return;
            }
            event->ignore();
    }
}

// The wheel would change the shown entry without choosing it.
void LookupComboBox::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

// Alt+Up and Alt+Down close the open list without a change, as they opened it.
bool LookupComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) &&
            (key->modifiers() & Qt::AltModifier)) {
            hidePopup();
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

}  // namespace varnello
