#pragma once
// The one dynamic value behind every string-keyed map of the system: parameter maps, options,
// userData and extra, uniform values, channel messages. Lists and maps are copied with the value;
// library objects (derived from kit::Object) and math values are held by shared reference, so that
// assigning shares the instance: a colour, vector or texture handed over in a map is the very
// object the receiver later changes.
#include "kit/Errors.h"
#include "kit/OrderedMap.h"

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <variant>
#include <vector>

namespace kit {

// Base of every library object that a Value can hold (native arrays, textures, materials,
// nodes...).
class Object {
public:
    Object() = default;
    Object(const Object&) = default;
    Object& operator=(const Object&) = default;
    virtual ~Object() { destroyed_.fetch_add(1, std::memory_order_relaxed); }

    // The family of kinds whose base the object derives from, answered by that base, for a holder
    // of plain objects that must tell one without a cast (a node's material field, read for every
    // node a scene's walk meets). The other families are told by casts still.
    enum class Family : uint8_t { Other, Material };
    virtual Family family() const { return Family::Other; }

    // How many library objects have ended so far; it only grows. Tables keyed by weak references to
    // library objects look for dead keys only when it has moved.
    static uint64_t destroyedCount() { return destroyed_.load(std::memory_order_relaxed); }

private:
    static inline std::atomic<uint64_t> destroyed_{0};
};

// The deepest nesting of lists and maps that outside data (JSON text, channel messages) may carry:
// far above any real document, far below what the recursive readers and writers could survive.
inline constexpr int kMaxNestingDepth = 256;

class Value;
class SharedList;
using List = std::vector<Value>;
using Map = OrderedMap<std::string, Value>;

class Value {
public:
    enum class Kind { Absent, Bool, Int, Double, String, List, Map, Object, Ref };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool v) : data_(v) {}
    Value(int v) : data_(static_cast<int64_t>(v)) {}
    Value(unsigned v) : data_(static_cast<int64_t>(v)) {}
    Value(long v) : data_(static_cast<int64_t>(v)) {}
    Value(long long v) : data_(static_cast<int64_t>(v)) {}
    // Sizes and counts; one above the largest integer reads as a real, as JSON's unsigned numbers
    // do.
    Value(unsigned long v) { setUnsigned(v); }
    Value(unsigned long long v) { setUnsigned(v); }
    Value(double v) : data_(v) {}
    // In place: a value that holds a real already takes the new one without being rebuilt. Only a
    // double itself: an integer or a bool goes through its own constructor, as before.
    template <class D>
    requires std::same_as<D, double> Value& operator=(D v) {
        data_ = v;
        return *this;
    }
    Value(const char* v) : data_(std::string(v)) {}
    Value(std::string v) : data_(std::move(v)) {}
    Value(std::string_view v) : data_(std::string(v)) {}
    Value(List v) : data_(std::move(v)) {}
    Value(Map v) : data_(std::move(v)) {}

    // A shared library object or math value; a null pointer is the absent value.
    template <class T>
    Value(std::shared_ptr<T> p) {
        if (!p) {
            return;
        }
        if constexpr (std::is_base_of_v<Object, T>) {
            data_ = std::shared_ptr<Object>(std::move(p));
        } else {
            data_ = Ref{std::shared_ptr<void>(std::move(p)), &typeid(T)};
        }
    }

    // A new shared instance holding a copy of `v` (for math values: Value::of(Vector3(1, 2, 3))).
    template <class T>
    static Value of(T v) {
        return Value(std::make_shared<T>(std::move(v)));
    }

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    bool isAbsent() const { return kind() == Kind::Absent; }
    bool isNull() const { return isAbsent(); }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInt() const { return kind() == Kind::Int; }
    bool isDouble() const { return kind() == Kind::Double; }
    bool isNumber() const { return isInt() || isDouble(); }
    bool isString() const { return kind() == Kind::String; }
    // A list held inline or a SharedList.
    bool isList() const { return kind() == Kind::List || sharedList() != nullptr; }
    bool isMap() const { return kind() == Kind::Map; }
    bool isObject() const { return kind() == Kind::Object; }
    bool isRef() const { return kind() == Kind::Ref; }

    // The checked readers throw TypeError naming what was expected and what was found.
    bool asBool() const;
    int64_t asInt() const;
    double asDouble() const; // an integer reads as a real too
    const std::string& asString() const;
    const List& asList() const;
    List& asList();
    const Map& asMap() const;
    Map& asMap();

    // True when the value holds a T: a library object of T or a class derived from it, or a math
    // value of exactly T.
    template <class T>
    bool is() const {
        return peek<T>() != nullptr;
    }

    // The shared T, or null when the value holds something else.
    template <class T>
    std::shared_ptr<T> get() const {
        T* held = peek<T>();
        if (held == nullptr) {
            return nullptr;
        }
        // A share of the held object's ownership, pointing at the T found in it.
        if constexpr (std::is_base_of_v<Object, T>) {
            return std::shared_ptr<T>(std::get<std::shared_ptr<Object>>(data_), held);
        } else {
            return std::shared_ptr<T>(std::get<Ref>(data_).ptr, held);
        }
    }

    // get() without a share of the ownership, for a caller that holds the value meanwhile.
    template <class T>
    T* peek() const {
        if constexpr (std::is_base_of_v<Object, T>) {
            if (auto p = std::get_if<std::shared_ptr<Object>>(&data_)) {
                return dynamic_cast<T*>(p->get());
            }
        } else {
            // In one program a type has one type record: the address settles the usual case,
            // and the names are compared only for a record from elsewhere.
            if (auto r = std::get_if<Ref>(&data_);
                r && (r->type == &typeid(T) || *r->type == typeid(T))) {
                return static_cast<T*>(r->ptr.get());
            }
        }
        return nullptr;
    }

    // The shared T; TypeError when the value holds something else.
    template <class T>
    std::shared_ptr<T> as() const {
        auto p = get<T>();
        if (!p) {
            throwTypeError(typeid(T).name());
        }
        return p;
    }

    std::shared_ptr<Object> object() const;
    // The held SharedList, or null.
    SharedList* sharedList() const;
    // The raw address of a held object or math value, for identity; null otherwise.
    const void* identity() const;

    // Short name of the held kind for messages ("Null", "bool", "int", "double", "String", "List",
    // "Map" or the held type's name).
    std::string typeName() const;

    // Lists and maps compare by content, numbers by value (1 == 1.0), objects and math values by
    // identity.
    bool operator==(const Value& other) const;

private:
    struct Ref {
        std::shared_ptr<void> ptr;
        const std::type_info* type;
    };
    [[noreturn]] void throwTypeError(const char* expected) const;
    void setUnsigned(unsigned long long v) {
        if (v > static_cast<unsigned long long>(INT64_MAX)) {
            data_ = static_cast<double>(v);
        } else {
            data_ = static_cast<int64_t>(v);
        }
    }

    std::variant<std::monostate, bool, int64_t, double, std::string, List, Map,
                 std::shared_ptr<Object>, Ref>
            data_;
};

// A list held by shared reference: a Value holding one shares the one list object, so a change
// made through any holder is seen by every other (the light state's record lists that material
// uniforms hold). isList and asList read it as a list; it compares by identity.
class SharedList final : public Object {
public:
    SharedList() = default;
    explicit SharedList(List items) : items(std::move(items)) {}

    List items;
};

// The text of a value in messages: null, true/false, numbers as numberText prints them, texts as
// they are, lists as "[a, b]", maps as "{k: v}" and objects as "Instance of 'Type'".
std::string valueText(const Value& v);

} // namespace kit
