#pragma once
// A map that iterates in insertion order, for every map whose order is observable (parameter maps,
// defines, uniforms, attributes, JSON records). Re-assigning a key keeps its place; erasing closes
// the gap. Its entries are pairs of a const key and a value, as in std::map: a key is never changed
// in place.
//
// The entries lie in one block, like a vector's elements: inserting a new key and erasing end every
// reference, pointer and iterator into the map (an insert may move every entry). Assigning to a
// key that is present ends none.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace kit {

namespace detail {
// The index's hash: a keyed hash of the bytes under a key drawn once per process. Keys come from
// outside (a server's reply, a model's document); with a fixed hash a sender could choose keys that
// all land in one stretch of the table and make every lookup walk it.
uint64_t seededHash(const void* data, size_t size) noexcept;

// How a map finds its keys: text keys are looked up by any text (a literal, a view) without
// building a std::string for each lookup.
template <class K>
struct OrderedMapKeys {
    using Lookup = const K&;
    struct Hash {
        size_t operator()(const K& key) const noexcept {
            const size_t h = std::hash<K>{}(key);
            return seededHash(&h, sizeof h);
        }
    };
};
template <>
struct OrderedMapKeys<std::string> {
    using Lookup = std::string_view;
    struct Hash {
        size_t operator()(std::string_view key) const noexcept {
            return seededHash(key.data(), key.size());
        }
    };
};
} // namespace detail

template <class K, class V>
class OrderedMap {
    using Keys = detail::OrderedMapKeys<K>;
    using Lookup = typename Keys::Lookup;

public:
    using value_type = std::pair<const K, V>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> init) {
        for (const auto& e : init) {
            set(e.first, e.second);
        }
    }
    // A copy's entries sit at the same positions: its index is the same table.
    OrderedMap(const OrderedMap& other) : entries_(other.entries_), index_(copyIndex(other)) {}
    OrderedMap& operator=(const OrderedMap& other) {
        if (this != &other) {
            // Built anew: entries with a const key cannot be assigned over.
            entries_ = std::vector<value_type>(other.entries_);
            index_ = copyIndex(other);
        }
        return *this;
    }
    OrderedMap(OrderedMap&&) noexcept = default;
    OrderedMap& operator=(OrderedMap&&) noexcept = default;

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    bool contains(Lookup key) const { return position(key) != kAbsent; }

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    // Null when absent.
    V* find(Lookup key) {
        const size_t pos = position(key);
        return pos == kAbsent ? nullptr : &entries_[pos].second;
    }
    const V* find(Lookup key) const {
        const size_t pos = position(key);
        return pos == kAbsent ? nullptr : &entries_[pos].second;
    }

    // Inserts a default value at the end when the key is new.
    V& operator[](Lookup key) {
        const size_t pos = position(key);
        if (pos != kAbsent) {
            return entries_[pos].second;
        }
        append(K(key));
        if (index_ && entries_.size() * 2 <= capacity()) {
            place(entries_.size() - 1);
        } else if (entries_.size() > kLinear) {
            rebuildIndex();
        }
        return entries_.back().second;
    }

    V& set(Lookup key, V value) {
        V& slot = (*this)[key];
        slot = std::move(value);
        return slot;
    }

    bool erase(Lookup key) {
        const size_t pos = position(key);
        if (pos == kAbsent) {
            return false;
        }
        relocate(entries_.capacity(), pos);
        rebuildIndex();
        return true;
    }

    void clear() {
        entries_.clear();
        index_.reset();
    }

    std::vector<K> keys() const {
        std::vector<K> out;
        out.reserve(entries_.size());
        for (const auto& e : entries_) {
            out.push_back(e.first);
        }
        return out;
    }

    bool operator==(const OrderedMap& other) const { return entries_ == other.entries_; }

    // The most slots of the index that a lookup of a present key visits (0 when the map has no
    // index): what keys chosen to collide would drive up.
    size_t longestProbe() const {
        size_t longest = 0;
        if (index_) {
            const size_t mask = index_[0];
            for (const auto& e : entries_) {
                const size_t home = typename Keys::Hash{}(e.first) & mask;
                longest = std::max(longest, ((slotOf(e.first) - 1 - home) & mask) + 1);
            }
        }
        return longest;
    }

    // A map of the entries in their order, taken without copying; a repeated key keeps its first
    // place and takes the last value, as setting them one by one would.
    static OrderedMap fromEntries(std::vector<value_type> entries) {
        OrderedMap map;
        map.entries_ = std::move(entries);
        bool unique = true;
        if (map.entries_.size() <= kLinear) {
            for (size_t i = 1; i < map.entries_.size() && unique; ++i) {
                for (size_t j = 0; j < i; ++j) {
                    if (map.entries_[i].first == map.entries_[j].first) {
                        unique = false;
                        break;
                    }
                }
            }
        } else {
            unique = map.rebuildIndex();
        }
        if (unique) {
            return map;
        }
        std::vector<value_type> given = std::move(map.entries_);
        map.clear();
        for (auto& entry : given) {
            map.set(entry.first, std::move(entry.second));
        }
        return map;
    }

private:
    // Small maps (most parameter maps and user data) are searched in order and carry no index.
    // Larger ones keep an index built whenever they change (never by a read, so reads of a shared
    // map stay free of writes): a table of positions addressed by the key's hash, at most half
    // full, in one block with no copy of the keys. Slot 0 holds the table's mask; the slots after
    // it hold a position plus one, or zero when empty.
    static constexpr size_t kLinear = 8;
    static constexpr size_t kAbsent = static_cast<size_t>(-1);

    size_t capacity() const { return static_cast<size_t>(index_[0]) + 1; }

    // The entries' block grows here, not inside the vector: with a const key an entry cannot be
    // moved, and the vector would copy every value (a whole nested record) each time it grows.
    void append(K key) {
        if (entries_.size() == entries_.capacity()) {
            relocate(std::max<size_t>(4, entries_.size() * 2), kAbsent);
        }
        entries_.emplace_back(std::move(key), V{});
    }

    // Moves the entries, less the one at `skip`, into a new block of `room` entries: the values
    // move, the keys are copied.
    void relocate(size_t room, size_t skip) {
        std::vector<value_type> moved;
        moved.reserve(room);
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (i != skip) {
                moved.emplace_back(std::piecewise_construct,
                                   std::forward_as_tuple(entries_[i].first),
                                   std::forward_as_tuple(std::move(entries_[i].second)));
            }
        }
        entries_ = std::move(moved);
    }

    // Where in the index key's position is, or the empty slot where it would go.
    size_t slotOf(Lookup key) const {
        const size_t mask = index_[0];
        for (size_t i = typename Keys::Hash{}(key)&mask;; i = (i + 1) & mask) {
            const uint32_t slot = index_[1 + i];
            if (slot == 0 || entries_[slot - 1].first == key) {
                return 1 + i;
            }
        }
    }

    size_t position(Lookup key) const {
        if (index_) {
            const uint32_t slot = index_[slotOf(key)];
            return slot == 0 ? kAbsent : slot - 1;
        }
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].first == key) {
                return i;
            }
        }
        return kAbsent;
    }

    // Enters the entry at pos in the table; false when an earlier entry has its key.
    bool place(size_t pos) {
        uint32_t& slot = index_[slotOf(entries_[pos].first)];
        if (slot != 0) {
            return false;
        }
        slot = static_cast<uint32_t>(pos + 1);
        return true;
    }

    // Builds the index for the entries as they stand; false when two of them share a key.
    bool rebuildIndex() {
        if (entries_.size() <= kLinear) {
            index_.reset();
            return true;
        }
        if (entries_.size() >= UINT32_MAX / 2) {
            throw std::length_error("OrderedMap: too many entries");
        }
        size_t slots = 32;
        while (slots < entries_.size() * 2) {
            slots *= 2;
        }
        index_.reset(new uint32_t[slots + 1]());
        index_[0] = static_cast<uint32_t>(slots - 1);
        bool unique = true;
        for (size_t i = 0; i < entries_.size(); ++i) {
            unique &= place(i);
        }
        return unique;
    }

    static std::unique_ptr<uint32_t[]> copyIndex(const OrderedMap& other) {
        if (!other.index_) {
            return nullptr;
        }
        const size_t words = other.capacity() + 1;
        std::unique_ptr<uint32_t[]> index(new uint32_t[words]);
        std::memcpy(index.get(), other.index_.get(), words * sizeof(uint32_t));
        return index;
    }

    std::vector<value_type> entries_;
    std::unique_ptr<uint32_t[]> index_;
};

} // namespace kit
