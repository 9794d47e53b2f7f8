#include "datastore/DataSource.h"

#include <algorithm>

#include "datastore/Table.h"

namespace varnello {

DataSource::DataSource(Table& table) : table_(table) {
    table_.addDataSource(this);
}

DataSource::~DataSource() {
    table_.removeDataSource(this);
}

void DataSource::attach(TableObserver* observer) {
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        observers_.push_back(observer);
    }
}

void DataSource::detach(TableObserver* observer) {
    std::erase(observers_, observer);
}

void DataSource::notify(TableEvent event) const {
    // A copy: an observer may detach itself while it is told.
    const auto observers = observers_;
    for (TableObserver* observer : observers)
        observer->tableChanged(table_, event);
}

}  // namespace varnello
