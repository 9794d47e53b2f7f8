#pragma once

namespace varnello {

// Memory that holds a text being read from front to back. The reader says how far it has come;
// the memory before that point may then be given back to the system. It can still be read,
// at the cost of fetching it again (for a second pass or a message about a failure).
class ReleasableText {
  public:
    virtual void releaseBefore(const char* position) = 0;

  protected:
    ~ReleasableText() = default;
};

}  // namespace varnello
