/*
 * A worker thread, started in the constructor, reads the part in blocks of blockSize into a queue,
 * while read() hands the front block's bytes to the caller's thread piece by piece. The mutex
 * guards the queue, the end flag, the stop flag and any caught exception. Each side notifies the
 * condition variable after it changes them. The destructor sets stop and joins the worker, so the
 * part must outlive this object.
 */
#include "import/xlsx/PartPrefetch.h"

#include <algorithm>
#include <cstring>

namespace varnello::xlsx {

namespace {

// The worker waits while this many unread blocks are queued. current_ is held apart from them.
constexpr size_t kBlocksAhead = 2;

}  // namespace

PartPrefetch::PartPrefetch(ZipArchive::Part& part, size_t blockSize)
    : part_(part), blockSize_(blockSize), thread_([this] { unpack(); }) {}

PartPrefetch::~PartPrefetch() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void PartPrefetch::unpack() {
    try {
        while (true) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return stop_ || blocks_.size() < kBlocksAhead; });
                if (stop_) return;
            }
            std::vector<char> block(blockSize_);
            // The read runs outside the lock, so read() can take queued blocks in the meantime.
            const size_t got = part_.read(block.data(), block.size());
            block.resize(got);
            {
                const std::lock_guard lock(mutex_);
                if (got == 0)
                    ended_ = true;
                else
                    blocks_.push_back(std::move(block));
            }
            changed_.notify_all();
            // Zero bytes means the part has ended. The worker records that and exits.
            if (got == 0) return;
        }
    } catch (...) {
        {
            const std::lock_guard lock(mutex_);
            error_ = std::current_exception();
        }
        changed_.notify_all();
    }
}

size_t PartPrefetch::read(char* out, size_t room) {
    if (taken_ == current_.size()) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !blocks_.empty() || ended_ || error_; });
        // Blocks queued before an error or the end are all handed out first. Only then is the
        // error rethrown or 0 returned.
        if (blocks_.empty()) {
            if (error_) std::rethrow_exception(error_);
            return 0;
        }
        current_ = std::move(blocks_.front());
        blocks_.pop_front();
        taken_ = 0;
        lock.unlock();
        // Taking a block may drop the queue below kBlocksAhead, so this wakes the waiting worker.
        changed_.notify_all();
    }
    const size_t count = std::min(room, current_.size() - taken_);
    std::memcpy(out, current_.data() + taken_, count);
    taken_ += count;
    return count;
}

}  // namespace varnello::xlsx
