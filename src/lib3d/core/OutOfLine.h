#pragma once
// Fields that most nodes never set, kept behind one pointer: each costs a node 8 bytes until it is
// first given a value. They read like the std::optional, std::function, std::shared_ptr and
// kit::Map they stand for.
#include "kit/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace lib3d {

// An optional value stored out of line. Not copyable: its owner copies the value when it copies.
template <class T>
class OptionalBox {
public:
    OptionalBox() = default;
    OptionalBox(const OptionalBox&) = delete;
    OptionalBox& operator=(const OptionalBox&) = delete;

    OptionalBox& operator=(T value) {
        if (value_) {
            *value_ = std::move(value);
        } else {
            value_ = std::make_unique<T>(std::move(value));
        }
        return *this;
    }
    OptionalBox& operator=(std::nullopt_t) {
        reset();
        return *this;
    }
    void reset() { value_.reset(); }

    bool has_value() const { return value_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return value_.get(); }
    const T* operator->() const { return value_.get(); }

private:
    std::unique_ptr<T> value_;
};

template <class Signature>
class FunctionBox;

// A std::function stored out of line. Assigning over a set function assigns into it, as the plain
// member did; calling an empty one throws std::bad_function_call.
template <class R, class... Args>
class FunctionBox<R(Args...)> {
public:
    using Function = std::function<R(Args...)>;

    FunctionBox() = default;
    FunctionBox(const FunctionBox&) = delete;
    FunctionBox& operator=(const FunctionBox&) = delete;

    template <class F>
    FunctionBox& operator=(F&& f) {
        if (function_) {
            *function_ = std::forward<F>(f);
        } else {
            Function made(std::forward<F>(f));
            if (made) {
                function_ = std::make_unique<Function>(std::move(made));
            }
        }
        return *this;
    }

    explicit operator bool() const { return function_ && *function_; }
    R operator()(Args... args) const {
        if (!function_) {
            throw std::bad_function_call();
        }
        return (*function_)(std::forward<Args>(args)...);
    }

private:
    std::unique_ptr<Function> function_;
};

// A shared pointer stored out of line: null until first given a value. Not copyable: its owner
// copies the value when it copies.
template <class T>
class SharedBox {
public:
    using Ptr = std::shared_ptr<T>;

    SharedBox() = default;
    SharedBox(const SharedBox&) = delete;
    SharedBox& operator=(const SharedBox&) = delete;

    SharedBox& operator=(Ptr value) {
        if (ptr_) {
            *ptr_ = std::move(value);
        } else if (value) {
            ptr_ = std::make_unique<Ptr>(std::move(value));
        }
        return *this;
    }
    SharedBox& operator=(std::nullptr_t) {
        if (ptr_) {
            ptr_->reset();
        }
        return *this;
    }
    void reset() { *this = nullptr; }

    // The shared pointer itself (a null one when never set).
    const Ptr& shared() const {
        static const Ptr none;
        return ptr_ ? *ptr_ : none;
    }
    operator const Ptr&() const { return shared(); }
    T* get() const { return shared().get(); }
    explicit operator bool() const { return get() != nullptr; }
    T& operator*() const { return *get(); }
    T* operator->() const { return get(); }
    friend bool operator==(const SharedBox& box, std::nullptr_t) { return !box; }
    friend bool operator==(const SharedBox& a, const SharedBox& b) { return a.get() == b.get(); }
    friend bool operator==(const SharedBox& a, const Ptr& b) { return a.get() == b.get(); }

private:
    std::unique_ptr<Ptr> ptr_;
};

// A kit::Map stored out of line: reads of one never written see an empty map, and the first write
// makes it. Not copyable: its owner copies the map when it copies.
class MapBox {
public:
    using Map = kit::Map;

    MapBox() = default;
    MapBox(const MapBox&) = delete;
    MapBox& operator=(const MapBox&) = delete;

    MapBox& operator=(Map map) {
        if (map_) {
            *map_ = std::move(map);
        } else if (!map.empty()) {
            map_ = std::make_unique<Map>(std::move(map));
        }
        return *this;
    }

    // The map itself; the non-const form makes it.
    const Map& map() const { return map_ ? *map_ : none(); }
    Map& map() {
        if (!map_) {
            map_ = std::make_unique<Map>();
        }
        return *map_;
    }
    operator const Map&() const { return map(); }
    operator Map&() { return map(); }
    const Map* operator->() const { return &map(); }
    Map* operator->() { return &map(); }
    const Map& operator*() const { return map(); }
    Map& operator*() { return map(); }

    // Reads, which never make the map.
    size_t size() const { return map().size(); }
    bool empty() const { return map().empty(); }
    bool contains(const std::string& key) const { return map().contains(key); }
    const kit::Value* find(const std::string& key) const { return map().find(key); }
    kit::Value* find(const std::string& key) { return map_ ? map_->find(key) : nullptr; }
    std::vector<std::string> keys() const { return map().keys(); }
    Map::const_iterator begin() const { return map().begin(); }
    Map::const_iterator end() const { return map().end(); }
    bool operator==(const Map& other) const { return map() == other; }

    // Writes.
    kit::Value& operator[](const std::string& key) { return map()[key]; }
    kit::Value& set(const std::string& key, kit::Value value) {
        return map().set(key, std::move(value));
    }
    bool erase(const std::string& key) { return map_ ? map_->erase(key) : false; }
    void clear() {
        if (map_) {
            map_->clear();
        }
    }

private:
    static const Map& none() {
        static const Map empty;
        return empty;
    }
    std::unique_ptr<Map> map_;
};

} // namespace lib3d
