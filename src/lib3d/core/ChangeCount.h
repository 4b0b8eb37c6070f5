#pragma once
// ChangeCount: the version of an attribute or an interleaved buffer, an integer that reads and
// writes as one. Every write also moves on the change stamps that watch it: each geometry watches
// the attributes (and their interleaved buffers) it holds, for as long as it holds them, so that
// whether anything a draw of a geometry uploads may have changed shows on the geometry alone,
// without a read of each attribute. A watcher holds what it watches, so the count outlives its
// watchers' interest; a geometry stops watching before it lets go.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace lib3d {

class ChangeCount {
public:
    ChangeCount() = default;
    // A copy counts on from the same value; nothing watches it.
    ChangeCount(const ChangeCount& other) : value_(other.value_) {}
    ChangeCount& operator=(const ChangeCount& other) { return *this = other.value_; }

    operator int64_t() const { return value_; }
    ChangeCount& operator=(int64_t value) {
        value_ = value;
        touch();
        return *this;
    }
    ChangeCount& operator++() { return *this = value_ + 1; }
    ChangeCount& operator+=(int64_t step) { return *this = value_ + step; }

    // Moves the watchers' stamps on without a new value: for changes that are not a new version
    // but change what a draw reads (an attribute's item count).
    void touch() const {
        for (uint64_t* stamp : watchers_) {
            ++*stamp;
        }
    }
    // A stamp watching the count several times (an attribute held under two names) needs as many
    // unwatch calls.
    void watch(uint64_t* stamp) { watchers_.push_back(stamp); }
    void unwatch(uint64_t* stamp) {
        const auto found = std::find(watchers_.begin(), watchers_.end(), stamp);
        if (found != watchers_.end()) {
            *found = watchers_.back();
            watchers_.pop_back();
        }
    }

private:
    int64_t value_ = 0;
    std::vector<uint64_t*> watchers_;
};

} // namespace lib3d
