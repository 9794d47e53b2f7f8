#include "shell/InstrumentFilterBox.h"

#include "datastore/Table.h"
#include "platform/TableText.h"

namespace varnello {

InstrumentFilterBox::InstrumentFilterBox(DataSource& instruments, QWidget* parent)
    : QComboBox(parent), source_(instruments) {
    setEditable(false);
    addItem(QString::fromLatin1(kAllInstruments));
    connect(this, &QComboBox::activated, this, &InstrumentFilterBox::choose);
    source_.attach(this);
    rebuild();
}

InstrumentFilterBox::~InstrumentFilterBox() {
    source_.detach(this);
}

void InstrumentFilterBox::tableChanged(const Table& /*table*/, TableEvent /*event*/) {
    rebuild();
}

// Reads Machine and MachineID of every row afresh (the row being edited with its edit); the
// items are replaced only when the names changed, so that an open list keeps its highlight.
void InstrumentFilterBox::rebuild() {
    QStringList names;
    std::vector<std::string> keys;
    const Table& table = source_.table();
    const int keyIndex = table.fieldIndex("MachineID");
    const int nameIndex = table.fieldIndex("Machine");
    if (table.active() && keyIndex >= 0 && nameIndex >= 0) {
        const size_t rows = table.rowCount();
        for (size_t row = 0; row < rows; ++row) {
            names.push_back(fromTableText(table.asStringAt(row, static_cast<size_t>(nameIndex))));
            keys.push_back(table.asStringAt(row, static_cast<size_t>(keyIndex)));
        }
    }
    keys_ = std::move(keys);
    if (names != names_) {
        names_ = std::move(names);
        const QSignalBlocker quiet(this);
        const int shown = currentIndex();
        while (count() > 1)
            removeItem(count() - 1);
        addItems(names_);
        setCurrentIndex(shown < count() ? shown : 0);
    }
    showKey();
}

void InstrumentFilterBox::choose(int index) {
    if (index > 0 && static_cast<size_t>(index) <= keys_.size()) {
        key_ = keys_[static_cast<size_t>(index) - 1];
    } else {
        key_.reset();
    }
    showKey();
    emit instrumentChosen();
}

// Shows the entry of the key: the current one while it still has the key, else the first row
// with it; a key that no row has any more falls back to all instruments.
void InstrumentFilterBox::showKey() {
    int index = 0;
    if (key_) {
        const int current = currentIndex();
        if (current > 0 && static_cast<size_t>(current) <= keys_.size() &&
            keys_[static_cast<size_t>(current) - 1] == *key_) {
            index = current;
        } else {
            for (size_t row = 0; row < keys_.size(); ++row) {
                if (keys_[row] == *key_) {
                    index = static_cast<int>(row) + 1;
                    break;
                }
            }
            if (index == 0) key_.reset();
        }
    }
    if (currentIndex() != index) {
        const QSignalBlocker quiet(this);
        setCurrentIndex(index);
    }
}

}  // namespace varnello
