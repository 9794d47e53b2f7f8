#pragma once

#include <QApplication>

#include "graphs/BusyIndicator.h"

namespace varnello {

// Shows the busy cursor for its lifetime; it is put back however the scope is left.
class BusyCursor {
  public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The busy cursor for the tasks of the core libraries, from begin to end.
class BusyCursorIndicator : public BusyIndicator {
  public:
    void begin() override { QApplication::setOverrideCursor(Qt::WaitCursor); }
    void end() override { QApplication::restoreOverrideCursor(); }
};

}  // namespace varnello
