#pragma once

#include <string>
#include <string_view>

namespace varnello {

// Where a writer sends the bytes of a document. A sink that cannot take them throws.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual void write(std::string_view bytes) = 0;
};

// Collects the bytes in a string.
class StringSink : public ByteSink {
  public:
    void write(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

}  // namespace varnello
