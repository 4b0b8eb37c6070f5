#pragma once
// A map that iterates in insertion order, for every map whose order is observable (parameter maps, defines,
// uniforms, attributes, JSON records). Re-assigning a key keeps its place; erasing closes the gap.
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kit {

template <class K, class V>
class OrderedMap {
public:
    using value_type = std::pair<K, V>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> init) {
        for (const auto& e : init) {
            set(e.first, e.second);
        }
    }
    OrderedMap(const OrderedMap& other) : entries_(other.entries_) { rebuildIndex(); }
    OrderedMap& operator=(const OrderedMap& other) {
        if (this != &other) {
            entries_ = other.entries_;
            rebuildIndex();
        }
        return *this;
    }
    OrderedMap(OrderedMap&&) noexcept = default;
    OrderedMap& operator=(OrderedMap&&) noexcept = default;

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    bool contains(const K& key) const { return position(key) != kAbsent; }

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    // Null when absent.
    V* find(const K& key) {
        const size_t pos = position(key);
        return pos == kAbsent ? nullptr : &entries_[pos].second;
    }
    const V* find(const K& key) const {
        const size_t pos = position(key);
        return pos == kAbsent ? nullptr : &entries_[pos].second;
    }

    // Inserts a default value at the end when the key is new.
    V& operator[](const K& key) {
        const size_t pos = position(key);
        if (pos != kAbsent) {
            return entries_[pos].second;
        }
        entries_.emplace_back(key, V{});
        if (index_) {
            index_->emplace(key, entries_.size() - 1);
        } else if (entries_.size() > kLinear) {
            rebuildIndex();
        }
        return entries_.back().second;
    }

    V& set(const K& key, V value) {
        V& slot = (*this)[key];
        slot = std::move(value);
        return slot;
    }

    bool erase(const K& key) {
        const size_t pos = position(key);
        if (pos == kAbsent) {
            return false;
        }
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos));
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

private:
    // Small maps (most parameter maps and user data) are searched in order and carry no index:
    // the map stays at two words. Larger ones keep a hash index, built whenever they change (never
    // by a read, so reads of a shared map stay free of writes).
    static constexpr size_t kLinear = 8;
    static constexpr size_t kAbsent = static_cast<size_t>(-1);

    size_t position(const K& key) const {
        if (index_) {
            auto it = index_->find(key);
            return it == index_->end() ? kAbsent : it->second;
        }
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].first == key) {
                return i;
            }
        }
        return kAbsent;
    }
    void rebuildIndex() {
        if (entries_.size() <= kLinear) {
            index_.reset();
            return;
        }
        auto index = std::make_unique<std::unordered_map<K, size_t>>();
        index->reserve(entries_.size());
        for (size_t i = 0; i < entries_.size(); ++i) {
            index->emplace(entries_[i].first, i);
        }
        index_ = std::move(index);
    }

    std::vector<value_type> entries_;
    std::unique_ptr<std::unordered_map<K, size_t>> index_;
};

} // namespace kit
