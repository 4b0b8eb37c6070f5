#pragma once
// A kit::Value held in two words, for a node field that almost always holds one library object (a
// mesh's material): the object is held as kit::Value holds it, by shared reference; any other
// value (a list of materials, a number...) is kept out of line, copied with the holder as the
// value would be. It reads like the kit::Value it stands for and converts to one.
#include "kit/Value.h"

#include <memory>
#include <type_traits>
#include <typeinfo>

namespace lib3d {

class CompactValue {
public:
    using Kind = kit::Value::Kind;

    CompactValue() = default;
    CompactValue(kit::Value value) { assign(std::move(value)); }
    CompactValue(const CompactValue& other) { *this = other; }
    CompactValue(CompactValue&&) noexcept = default;
    CompactValue& operator=(const CompactValue& other);
    CompactValue& operator=(CompactValue&&) noexcept = default;
    CompactValue& operator=(kit::Value value) {
        assign(std::move(value));
        return *this;
    }

    // The value itself (a copy of a boxed one). Explicit: a conversion on a hot path would copy.
    kit::Value value() const;
    explicit operator kit::Value() const { return value(); }

    Kind kind() const {
        return !held_ ? Kind::Absent : boxed() ? boxedValue().kind() : Kind::Object;
    }
    bool isAbsent() const { return !held_; }
    bool isNull() const { return isAbsent(); }
    bool isObject() const { return held_ && !boxed(); }
    bool isList() const { return held_ && (boxed() ? boxedValue().isList() : isSharedList()); }

    // As kit::Value's: the shared T or null, the shared T or TypeError, whether it holds a T.
    template <class T>
    std::shared_ptr<T> get() const {
        if constexpr (std::is_same_v<kit::Object, T>) {
            return object();
        } else if constexpr (std::is_base_of_v<kit::Object, T>) {
            // A boxed value is never a T: no test needed on the way of the usual reads.
            return std::dynamic_pointer_cast<T>(held_);
        } else {
            return held_ && boxed() ? boxedValue().get<T>() : nullptr;
        }
    }
    template <class T>
    std::shared_ptr<T> as() const {
        if (auto p = get<T>()) {
            return p;
        }
        return value().as<T>();
    }
    template <class T>
    bool is() const {
        return static_cast<bool>(get<T>());
    }
    std::shared_ptr<kit::Object> object() const { return isObject() ? held_ : nullptr; }
    kit::SharedList* sharedList() const {
        return isObject() && isSharedList() ? static_cast<kit::SharedList*>(held_.get()) : nullptr;
    }
    // What the one word points at: the held object, or the box of another value (never an object
    // of the caller's), or null. A cheap test that the value is still a known object.
    const kit::Object* heldAddress() const { return held_.get(); }
    // The held object as a T, for a caller that has told it is one by its tag: no check here.
    template <class T>
    std::shared_ptr<T> heldAs() const {
        return std::static_pointer_cast<T>(held_);
    }
    // The raw address of a held object or math value, for identity; null otherwise.
    const void* identity() const {
        return !held_ ? nullptr : boxed() ? boxedValue().identity() : held_.get();
    }
    // A held list, inline or shared; TypeError otherwise, as kit::Value's.
    const kit::List& asList() const;
    kit::List& asList();

    bool operator==(const CompactValue& other) const { return value() == other.value(); }
    bool operator==(const kit::Value& other) const { return value() == other; }

private:
    // What is not a library object, in the one pointer.
    struct Boxed final : kit::Object {
        explicit Boxed(kit::Value v) : value(std::move(v)) {}
        kit::Value value;
    };
    void assign(kit::Value value);
    bool boxed() const { return typeid(*held_) == typeid(Boxed); }
    bool isSharedList() const { return typeid(*held_) == typeid(kit::SharedList); }
    kit::Value& boxedValue() const { return static_cast<Boxed&>(*held_).value; }

    // Null for the absent value; a Boxed holds any other value that is not a library object.
    std::shared_ptr<kit::Object> held_;
};

} // namespace lib3d
