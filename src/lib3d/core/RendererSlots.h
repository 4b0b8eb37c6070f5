#pragma once
// RendererSlots: a few record addresses that a renderer's stores cache on an object they are keyed
// by (a geometry, an attribute, an interleaved buffer), so that a draw finds its records without
// hashing. Each entry names the store that wrote it and the store's generation; a store moves to a
// new generation whenever it drops records or hands its table over, which turns all its entries
// stale at once. A missing or stale entry sends the store to its own lookup, which then writes the
// entry again. Stores of one renderer, or of several, share the entries; when more stores keep
// records for one object than there are entries, they take turns. A copy of an object starts
// with no entries: they describe the original's records.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace lib3d {

// The store's side: its id (never reused) and its generation.
class SlotTag {
public:
    SlotTag() : store_(nextStore()) {}
    // A copy or a moved-to table is another store; a moved-from one, or one whose table was
    // replaced, no longer holds what its entries point at.
    SlotTag(const SlotTag&) : store_(nextStore()) {}
    SlotTag(SlotTag&& other) noexcept : store_(nextStore()) { other.invalidate(); }
    SlotTag& operator=(const SlotTag&) {
        invalidate();
        return *this;
    }
    SlotTag& operator=(SlotTag&& other) noexcept {
        invalidate();
        other.invalidate();
        return *this;
    }

    // Every entry written so far is stale.
    void invalidate() { ++generation_; }

    uint64_t store() const { return store_; }
    uint64_t generation() const { return generation_; }

private:
    static uint64_t nextStore() {
        static std::atomic<uint64_t> next{1};
        return next.fetch_add(1, std::memory_order_relaxed);
    }

    uint64_t store_;
    uint64_t generation_ = 0;
};

template <size_t kEntries>
class RendererSlots {
public:
    RendererSlots() = default;
    RendererSlots(const RendererSlots&) noexcept {}
    RendererSlots& operator=(const RendererSlots&) noexcept { return *this; }

    // The record the store cached here in its current generation, or null.
    void* find(const SlotTag& tag) const {
        for (const Entry& entry : entries_) {
            if (entry.store == tag.store()) {
                return entry.generation == tag.generation() ? entry.record : nullptr;
            }
        }
        return nullptr;
    }
    // Caches the store's record: in the store's own entry when it has one, else in the next
    // entry in turn.
    void remember(const SlotTag& tag, void* record) {
        Entry* target = nullptr;
        for (Entry& entry : entries_) {
            if (entry.store == tag.store()) {
                target = &entry;
                break;
            }
        }
        if (target == nullptr) {
            target = &entries_[next_];
            next_ = static_cast<uint8_t>((next_ + 1) % kEntries);
        }
        *target = Entry{tag.store(), tag.generation(), record};
    }

private:
    struct Entry {
        uint64_t store = 0; // no store has id 0
        uint64_t generation = 0;
        void* record = nullptr;
    };
    std::array<Entry, kEntries> entries_{};
    uint8_t next_ = 0;
};

} // namespace lib3d
