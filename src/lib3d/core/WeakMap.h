#pragma once
// A store keyed by identity that never keeps its keys alive, for records kept beside objects (the
// renderer's GL records). Object keys are held as weak references, never by raw address alone:
// entries are found by address through a hash table and must also match the key's owner, so an
// entry dies with its key, and a new object that happens to take a dead one's address finds
// nothing. Pointers into one shared allocation (a node's position and scale share
// one) are told apart by the address they point at. Keys of the value kinds (text, integer, real,
// bool, null) are compared by value. Keys that carry renderer slots (geometries, attributes,
// interleaved buffers) also cache their entry's address there, so a lookup of a drawn object
// usually hashes nothing; the cached entry is still checked against the key's owner.
#include "kit/Value.h"
#include "lib3d/core/RendererSlots.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

namespace lib3d {

namespace weak_map_detail {
template <class V>
bool isNullValue(const V& v) {
    if constexpr (std::is_same_v<V, kit::Value>) {
        return v.isNull();
    } else if constexpr (requires { v == nullptr; }) {
        return v == nullptr;
    } else if constexpr (requires { v.has_value(); }) {
        return !v.has_value();
    } else {
        return false;
    }
}
} // namespace weak_map_detail

template <class V>
class WeakMap {
public:
    using ValueKey = std::variant<std::monostate, bool, int64_t, double, std::string>;

    // --- object keys ---
    // Fetches ahead the entry the key's renderer slot leads to in this map's current generation
    // (the owner a lookup checks first, and the value) and returns the value, unchecked against the
    // key's owner (null without such a slot): only a hint for fetching memory ahead.
    template <class T>
    const V* prefetch(const T& key) const {
        if constexpr (kSlotted<T>) {
            const auto* entry = static_cast<const Entry*>(key.rendererSlots.find(tag_));
            if (entry == nullptr) {
                return nullptr;
            }
            __builtin_prefetch(&entry->owner);
            __builtin_prefetch(&entry->value);
            return &entry->value;
        } else {
            return nullptr;
        }
    }
    // The stored value, or null when absent (or when the key object is gone).
    template <class T>
    V* get(const std::shared_ptr<T>& key) {
        if (!key) {
            return getValueKey(ValueKey{});
        }
        Entry* entry = find(key);
        return entry ? &entry->value : nullptr;
    }
    template <class T>
    void set(const std::shared_ptr<T>& key, V value) {
        if (!key) {
            values_[ValueKey{}] = std::move(value);
            return;
        }
        if (Entry* entry = find(key)) {
            entry->value = std::move(value);
            return;
        }
        sweep();
        if constexpr (!std::is_base_of_v<kit::Object, T>) {
            objectKeysOnly_ = false;
        }
        auto it = objects_.emplace(addressOf(key.get()),
                                   Entry{std::weak_ptr<const void>(key), std::move(value)});
        remember(key, it->second);
    }
    template <class T>
    void add(const std::shared_ptr<T>& key, V value) {
        set(key, std::move(value));
    }
    template <class T>
    bool contains(const std::shared_ptr<T>& key) {
        V* v = get(key);
        return v && !weak_map_detail::isNullValue(*v);
    }
    template <class T>
    void remove(const std::shared_ptr<T>& key) {
        if (!key) {
            values_.erase(ValueKey{});
            return;
        }
        if (auto it = findEntry(key); it != objects_.end()) {
            objects_.erase(it);
            tag_.invalidate();
        }
    }

    // --- value keys (and object keys held in a Value) ---
    V* get(const kit::Value& key) {
        if (auto o = key.object()) {
            return get(o);
        }
        return getValueKey(valueKey(key));
    }
    void set(const kit::Value& key, V value) {
        if (auto o = key.object()) {
            set(o, std::move(value));
            return;
        }
        values_[valueKey(key)] = std::move(value);
    }
    void add(const kit::Value& key, V value) { set(key, std::move(value)); }
    bool contains(const kit::Value& key) {
        V* v = get(key);
        return v && !weak_map_detail::isNullValue(*v);
    }
    void remove(const kit::Value& key) {
        if (auto o = key.object()) {
            remove(o);
            return;
        }
        values_.erase(valueKey(key));
    }

    void clear() {
        values_.clear();
        objects_.clear();
        tag_.invalidate();
        sweepAt_ = 16;
        objectKeysOnly_ = true;
    }

    // Called with the value of each entry whose key object has died, as the map drops that entry
    // (in a sweep, a purge or `size`), so that an owner can give back what the value holds.
    void onExpired(std::function<void(V&)> report) { report_ = std::move(report); }

    // Drops the entries of dead keys now, reporting each.
    void purge() {
        // While every key is a library object, no key can have died unless one has ended since
        // the last walk. Read before the walk: objects that end during it make the next one walk.
        const uint64_t destroyed = kit::Object::destroyedCount();
        if (objectKeysOnly_ && destroyed == purgedAt_) {
            return;
        }
        purgedAt_ = destroyed;
        for (auto it = objects_.begin(); it != objects_.end();) {
            if (!it->second.owner.expired()) {
                ++it;
                continue;
            }
            if (report_) {
                report_(it->second.value);
            }
            it = objects_.erase(it);
            tag_.invalidate();
        }
    }

    // Changes whenever an entry is dropped (or the table cleared): a record address taken from
    // this map stays valid while the generation holds.
    uint64_t generation() const { return tag_.generation(); }

    // Live entries (entries of dead keys are dropped first).
    size_t size() {
        purge();
        return values_.size() + objects_.size();
    }

private:
    // The owner (control block) of the key and the value. The table is keyed by the address
    // pointed at, which keeps apart pointers into one shared allocation; the owner tells a live key
    // from a dead one whose address was reused (its weak reference keeps its control block, so no
    // new object can share it).
    struct Entry {
        std::weak_ptr<const void> owner;
        V value;
    };

    template <class T>
    static bool sameOwner(const std::weak_ptr<const void>& owner, const std::shared_ptr<T>& key) {
        return !owner.owner_before(key) && !key.owner_before(owner);
    }
    // The live entry of the key. Entries of one address are adjacent; the walk stops at the first
    // match, so the usual single entry costs one node.
    template <class T>
    typename std::unordered_multimap<const void*, Entry>::iterator
    findEntry(const std::shared_ptr<T>& key) {
        const void* address = addressOf(key.get());
        for (auto it = objects_.find(address); it != objects_.end() && it->first == address; ++it) {
            if (sameOwner(it->second.owner, key)) {
                return it;
            }
        }
        return objects_.end();
    }
    // Through a pointer, so that a key typed as void (no slots) asks nothing ill-formed.
    template <class T>
    static constexpr bool kSlotted = requires(const T* key) {
        key->rendererSlots;
    };

    template <class T>
    Entry* find(const std::shared_ptr<T>& key) {
        if constexpr (kSlotted<T>) {
            if (auto* cached = static_cast<Entry*>(key->rendererSlots.find(tag_));
                cached != nullptr && sameOwner(cached->owner, key)) {
                return cached;
            }
        }
        auto it = findEntry(key);
        if (it == objects_.end()) {
            return nullptr;
        }
        remember(key, it->second);
        return &it->second;
    }
    template <class T>
    void remember(const std::shared_ptr<T>& key, Entry& entry) {
        if constexpr (kSlotted<T>) {
            key->rendererSlots.remember(tag_, &entry);
        }
    }

    // The address of the whole object, whichever base class the pointer is typed as, so that a key
    // held as its own class and the same key held as a library object (in a Value) agree.
    template <class T>
    static const void* addressOf(const T* p) {
        if constexpr (std::is_polymorphic_v<T>) {
            return dynamic_cast<const void*>(p);
        } else {
            return p;
        }
    }

    // A dead key's entry keeps its control block, which its weak reference keeps from being
    // reused, so it can never match a live key; it only takes room until the next sweep.
    void sweep() {
        if (objects_.size() >= sweepAt_) {
            purge();
            sweepAt_ = std::max<size_t>(16, objects_.size() * 2);
        }
    }
    V* getValueKey(const ValueKey& key) {
        auto it = values_.find(key);
        return it == values_.end() ? nullptr : &it->second;
    }
    // Lists, maps and math values held in a Value are not keys (TypeError); NaN is rejected too,
    // because it would break the ordering of the table.
    static ValueKey valueKey(const kit::Value& key) {
        switch (key.kind()) {
            case kit::Value::Kind::Absent:
                return ValueKey{};
            case kit::Value::Kind::Bool:
                return key.asBool();
            case kit::Value::Kind::Int:
                return key.asInt();
            case kit::Value::Kind::Double:
                if (key.asDouble() != key.asDouble()) {
                    throw kit::ArgumentError("WeakMap key: NaN is not supported");
                }
                return key.asDouble();
            case kit::Value::Kind::String:
                return key.asString();
            default:
                throw kit::TypeError("WeakMap key: " + key.typeName() + " is not supported");
        }
    }

    std::map<ValueKey, V> values_;
    // Node-based: a value's address survives the table's growth.
    std::unordered_multimap<const void*, Entry> objects_;
    // Marks this table's entries in the keys' renderer slots; erasing any entry makes them stale.
    SlotTag tag_;
    size_t sweepAt_ = 16;
    bool objectKeysOnly_ = true;
    uint64_t purgedAt_ = UINT64_MAX;
    std::function<void(V&)> report_;
};

} // namespace lib3d
