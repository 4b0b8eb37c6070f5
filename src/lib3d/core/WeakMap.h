#pragma once
// A store keyed by identity that never keeps its keys alive, for records kept beside objects (the
// renderer's GL records). Object keys are held as weak references ordered by owner, never by raw
// address alone: an entry dies with its key, and a new object that happens to take a dead one's
// address finds nothing. Pointers into one shared allocation (a node's position and scale share
// one) are told apart by the address they point at. Keys of the value kinds (text, integer, real,
// bool, null) are compared by value.
#include "kit/Value.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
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
    // The stored value, or null when absent (or when the key object is gone).
    template <class T>
    V* get(const std::shared_ptr<T>& key) {
        if (!key) {
            return getValueKey(ValueKey{});
        }
        auto it = objects_.find(weakOf(key));
        return it == objects_.end() ? nullptr : &it->second;
    }
    template <class T>
    void set(const std::shared_ptr<T>& key, V value) {
        if (!key) {
            values_[ValueKey{}] = std::move(value);
            return;
        }
        sweep();
        objects_[weakOf(key)] = std::move(value);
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
        objects_.erase(weakOf(key));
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
        sweepAt_ = 16;
    }

    // Called with the value of each entry whose key object has died, as the map drops that entry
    // (in a sweep, a purge or `size`), so that an owner can give back what the value holds.
    void onExpired(std::function<void(V&)> report) { report_ = std::move(report); }

    // Drops the entries of dead keys now, reporting each.
    void purge() {
        for (auto it = objects_.begin(); it != objects_.end();) {
            if (!it->first.expired()) {
                ++it;
                continue;
            }
            if (report_) {
                report_(it->second);
            }
            it = objects_.erase(it);
        }
    }

    // Live entries (entries of dead keys are dropped first).
    size_t size() {
        purge();
        return values_.size() + objects_.size();
    }

private:
    // The owner (control block) and the address pointed at: the owner keeps a dead key from ever
    // matching a new object, the address keeps apart objects that share one owner.
    struct Weak {
        std::weak_ptr<const void> owner;
        const void* address = nullptr;
        bool expired() const { return owner.expired(); }
    };
    struct WeakLess {
        bool operator()(const Weak& a, const Weak& b) const {
            if (a.owner.owner_before(b.owner)) {
                return true;
            }
            if (b.owner.owner_before(a.owner)) {
                return false;
            }
            return std::less<const void*>()(a.address, b.address);
        }
    };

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
    template <class T>
    static Weak weakOf(const std::shared_ptr<T>& key) {
        return Weak{std::shared_ptr<const void>(key), addressOf(key.get())};
    }

    // A dead key's entry still sorts by its control block, which its weak reference keeps from
    // being reused, so it can never match a live key; it only takes room until the next sweep.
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
    std::map<Weak, V, WeakLess> objects_;
    size_t sweepAt_ = 16;
    std::function<void(V&)> report_;
};

} // namespace lib3d
