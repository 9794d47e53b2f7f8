#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace varnello {

// The listeners of one sender, told in the order they were added. A listener may add or remove
// listeners, itself included, while they are being told: a removed listener that has not been
// told yet is not told, every other one is told exactly once, and one added meanwhile hears the
// next notification. Telling them copies nothing.
template <class Listener>
class ListenerList {
  public:
    // Adds a listener; one that is already there stays where it is.
    void add(Listener* listener) {
        if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
            listeners_.push_back(listener);
        }
    }

    void remove(Listener* listener) {
        const auto it = std::find(listeners_.begin(), listeners_.end(), listener);
        if (it == listeners_.end()) return;
        if (depth_ > 0) {
            *it = nullptr;  // the walk in progress skips the slot; it goes when the walk ends
            holes_ = true;
        } else {
            listeners_.erase(it);
        }
    }

    // Calls call(listener) for each listener.
    template <class Call>
    void notify(Call&& call) const {
        Walk walk(*this);
        const size_t count = listeners_.size();  // listeners added meanwhile wait
        for (size_t i = 0; i < count; ++i) {
            if (Listener* listener = listeners_[i]) call(*listener);
        }
    }

  private:
    // Counts the walks in progress; the last to end closes the holes that removals left.
    class Walk {
      public:
        explicit Walk(const ListenerList& list) : list_(list) { ++list_.depth_; }
        ~Walk() {
            if (--list_.depth_ == 0 && list_.holes_) {
                std::erase(list_.listeners_, nullptr);
                list_.holes_ = false;
            }
        }
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;

      private:
        const ListenerList& list_;
    };

    // Mutable: telling the listeners is a read of the list, but removals during it leave holes
    // that are closed afterwards.
    mutable std::vector<Listener*> listeners_;
    mutable int depth_ = 0;
    mutable bool holes_ = false;
};

}  // namespace varnello
