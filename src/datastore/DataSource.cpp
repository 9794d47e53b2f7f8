/*
 * Each DataSource registers itself with its table for exactly its own lifetime. Its notify passes
 * a table event to the observers attached through the listener list.
 */
#include "datastore/DataSource.h"

#include "datastore/Table.h"

namespace varnello {

DataSource::DataSource(Table& table) : table_(table) {
    table_.addDataSource(this);
}

DataSource::~DataSource() {
    table_.removeDataSource(this);
}

void DataSource::attach(TableObserver* observer) {
    observers_.add(observer);
}

void DataSource::detach(TableObserver* observer) {
    observers_.remove(observer);
}

void DataSource::notify(TableEvent event) const {
    // The observer is given the table and the event, never the source, so a view bound through
    // several sources cannot tell which one spoke.
    observers_.notify([&](TableObserver& observer) { observer.tableChanged(table_, event); });
}

}  // namespace varnello
