#pragma once

namespace varnello {

// Shows the operator that a lengthy task runs (the busy cursor) from begin to end; pairs may
// nest.
class BusyIndicator {
  public:
    virtual ~BusyIndicator() = default;
    virtual void begin() = 0;
    virtual void end() = 0;
};

}  // namespace varnello
