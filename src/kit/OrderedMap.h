#pragma once
// A map that iterates in insertion order, for every map whose order is observable (parameter maps,
// defines, uniforms, attributes, JSON records). Re-assigning a key keeps its place; erasing closes
// the gap.
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kit {

namespace detail {
// How a map finds its keys: text keys are looked up by any text (a literal, a view) without
// building a std::string for each lookup.
template <class K>
struct OrderedMapKeys {
    using Lookup = const K&;
    using Hash = std::hash<K>;
    using Equal = std::equal_to<K>;
};
template <>
struct OrderedMapKeys<std::string> {
    using Lookup = std::string_view;
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const noexcept {
            return std::hash<std::string_view>{}(key);
        }
    };
    using Equal = std::equal_to<>;
};
} // namespace detail

template <class K, class V>
class OrderedMap {
    using Keys = detail::OrderedMapKeys<K>;
    using Lookup = typename Keys::Lookup;
    using Index = std::unordered_map<K, size_t, typename Keys::Hash, typename Keys::Equal>;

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
        entries_.emplace_back(K(key), V{});
        if (index_) {
            index_->emplace(entries_.back().first, entries_.size() - 1);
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

    // A map of the entries in their order, taken without copying; a repeated key keeps its first
    // place and takes the last value, as setting them one by one would.
    static OrderedMap fromEntries(std::vector<value_type> entries) {
        OrderedMap map;
        bool unique = true;
        if (entries.size() <= kLinear) {
            for (size_t i = 1; i < entries.size() && unique; ++i) {
                for (size_t j = 0; j < i; ++j) {
                    if (entries[i].first == entries[j].first) {
                        unique = false;
                        break;
                    }
                }
            }
        } else {
            auto index = std::make_unique<Index>();
            index->reserve(entries.size());
            for (size_t i = 0; i < entries.size() && unique; ++i) {
                unique = index->emplace(entries[i].first, i).second;
            }
            if (unique) {
                map.index_ = std::move(index);
            }
        }
        if (unique) {
            map.entries_ = std::move(entries);
            return map;
        }
        for (auto& entry : entries) {
            map.set(entry.first, std::move(entry.second));
        }
        return map;
    }

private:
    // Small maps (most parameter maps and user data) are searched in order and carry no index:
    // the map stays at two words. Larger ones keep a hash index, built whenever they change (never
    // by a read, so reads of a shared map stay free of writes).
    static constexpr size_t kLinear = 8;
    static constexpr size_t kAbsent = static_cast<size_t>(-1);

    size_t position(Lookup key) const {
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
        auto index = std::make_unique<Index>();
        index->reserve(entries_.size());
        for (size_t i = 0; i < entries_.size(); ++i) {
            index->emplace(entries_[i].first, i);
        }
        index_ = std::move(index);
    }

    std::vector<value_type> entries_;
    std::unique_ptr<Index> index_;
};

} // namespace kit
