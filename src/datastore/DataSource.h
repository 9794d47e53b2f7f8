#pragma once

#include "common/ListenerList.h"

namespace varnello {

class Table;

// What a view learns about its table.
enum class TableEvent {
    Opened,
    Closed,
    DataChanged,   // emptied, loaded, or views resumed: show everything afresh
    RecordMoved,   // another record became current
    StateChanged,  // edit or insert began, or was cancelled
    FieldChanged,  // a field of the record being edited was written
    RecordPosted,
    RecordDeleted,
};

// A view bound to a table (grid, navigator, lookup box, chart).
class TableObserver {
  public:
    virtual ~TableObserver() = default;
    virtual void tableChanged(const Table& table, TableEvent event) = 0;
};

// The link between one table and the views bound to it. Views share the table's current
// record and edit state; while the table's view updates are suspended they hear nothing.
class DataSource {
  public:
    explicit DataSource(Table& table);
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    Table& table() const { return table_; }
    void attach(TableObserver* observer);
    void detach(TableObserver* observer);

    // Called by the table.
    void notify(TableEvent event) const;

  private:
    Table& table_;
    ListenerList<TableObserver> observers_;
};

}  // namespace varnello
