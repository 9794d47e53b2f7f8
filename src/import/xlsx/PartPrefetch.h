#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "import/xlsx/ZipArchive.h"

namespace varnello::xlsx {

// Unpacks a part on a thread of its own, a few blocks ahead of the reader, so that inflating
// the sheet's XML and parsing it overlap. Errors of the unpacking reach the reader in read().
class PartPrefetch {
  public:
    PartPrefetch(ZipArchive::Part& part, size_t blockSize);
    ~PartPrefetch();
    PartPrefetch(const PartPrefetch&) = delete;
    PartPrefetch& operator=(const PartPrefetch&) = delete;

    // Reads up to `room` bytes; 0 at the end of the part.
    size_t read(char* out, size_t room);

  private:
    void unpack();

    ZipArchive::Part& part_;
    const size_t blockSize_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<char>> blocks_;  // unpacked, not yet read
    std::vector<char> current_;
    size_t taken_ = 0;  // of current_
    bool ended_ = false;
    bool stop_ = false;
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace varnello::xlsx
