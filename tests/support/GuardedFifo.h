#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace varnello::testing_support {

// A named pipe for tests of code that must refuse it at once. Should the code wait on it after
// all (a blocking open waits for a writer), a watchdog opens the pipe itself after a while, so
// that the wait ends and the test fails on readerWaited() instead of hanging.
class GuardedFifo {
  public:
    explicit GuardedFifo(std::filesystem::path path) : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0600) != 0) {
            throw std::runtime_error("cannot create the FIFO " + path_.string());
        }
        watchdog_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (done_.wait_for(lock, std::chrono::seconds(10), [this] { return finished_; }))
                return;
            waited_ = true;
            const int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK);
            done_.wait(lock, [this] { return finished_; });
            if (fd >= 0) ::close(fd);
        });
    }
    ~GuardedFifo() {
        {
            const std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        watchdog_.join();
        std::filesystem::remove(path_);
    }
    GuardedFifo(const GuardedFifo&) = delete;
    GuardedFifo& operator=(const GuardedFifo&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Whether something waited on the pipe until the watchdog let it go.
    bool readerWaited() {
        const std::lock_guard lock(mutex_);
        return waited_;
    }

  private:
    std::filesystem::path path_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    bool waited_ = false;
    std::thread watchdog_;
};

}  // namespace varnello::testing_support
