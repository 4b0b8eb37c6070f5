#pragma once
// NumberList: the list of numbers that a keyframe track stores for its key times and its key
// values, and that the track's interpolants read. It is one of
// - a plain list of doubles held by shared_ptr: a list handed over by shared_ptr stays shared, so a
//   change through the track is visible to the caller and the reverse;
// - a view over a native typed array (any element type) that keeps the array alive: key data that
//   sits in native memory is read where it is, without a copy;
// - a new plain list holding a copy of numbers in any other form (floats in memory, initializer
//   lists, kit lists).
// Copies of a NumberList share its storage. Reads are bounds-free for speed; callers stay within
// size(), which a disposed native array reports as 0.
#include "gl/native_array/NativeArray.h"
#include "kit/Value.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

namespace lib3d {

// A read-only snapshot of a NumberList's storage for a hot loop: one switch per element on the
// element kind, which stays the same for the whole loop and so predicts perfectly.
class NumberView {
public:
    // The native kinds in the order of the native arrays' element types, after Float64.
    enum class Kind : uint8_t { Float64, Float32, Uint8, Int8, Uint16, Int16, Uint32, Int32 };
    static constexpr Kind kindOf(zgl::ElementType type) {
        return static_cast<Kind>(static_cast<int>(type) + 1);
    }

    NumberView() = default;
    NumberView(const void* data, size_t size, Kind kind) : data_(data), size_(size), kind_(kind) {}

    size_t size() const { return size_; }
    Kind kind() const { return kind_; }
    // Element i as a double; i must be below size().
    double operator[](size_t i) const {
        switch (kind_) {
            case Kind::Float64:
                return static_cast<const double*>(data_)[i];
            case Kind::Float32:
                return static_cast<const float*>(data_)[i];
            case Kind::Uint8:
                return static_cast<const uint8_t*>(data_)[i];
            case Kind::Int8:
                return static_cast<const int8_t*>(data_)[i];
            case Kind::Uint16:
                return static_cast<const uint16_t*>(data_)[i];
            case Kind::Int16:
                return static_cast<const int16_t*>(data_)[i];
            case Kind::Uint32:
                return static_cast<const uint32_t*>(data_)[i];
            case Kind::Int32:
                return static_cast<const int32_t*>(data_)[i];
        }
        return 0;
    }
    // Calls f with a typed pointer to the elements: one switch for a whole loop.
    template <class F>
    decltype(auto) visit(F&& f) const {
        switch (kind_) {
            case Kind::Float32:
                return f(static_cast<const float*>(data_));
            case Kind::Uint8:
                return f(static_cast<const uint8_t*>(data_));
            case Kind::Int8:
                return f(static_cast<const int8_t*>(data_));
            case Kind::Uint16:
                return f(static_cast<const uint16_t*>(data_));
            case Kind::Int16:
                return f(static_cast<const int16_t*>(data_));
            case Kind::Uint32:
                return f(static_cast<const uint32_t*>(data_));
            case Kind::Int32:
                return f(static_cast<const int32_t*>(data_));
            case Kind::Float64:
                break;
        }
        return f(static_cast<const double*>(data_));
    }

private:
    const void* data_ = nullptr;
    size_t size_ = 0;
    Kind kind_ = Kind::Float64;
};

class NumberList {
public:
    using Plain = std::vector<double>;

    // A new empty plain list.
    NumberList();
    // That list itself, shared (a null pointer gives a new empty list).
    NumberList(std::shared_ptr<Plain> list);
    // A new plain list holding these numbers.
    NumberList(Plain list);
    NumberList(std::initializer_list<double> list);
    NumberList(std::span<const float> list);
    NumberList(const std::vector<float>& list) : NumberList(std::span<const float>(list)) {}
    // A view over the native array's own memory; the view keeps the array alive. Null gives a new
    // empty list.
    NumberList(std::shared_ptr<zgl::NativeArrayBase> array);
    template <class A>
    requires std::is_base_of_v<zgl::NativeArrayBase, A> NumberList(std::shared_ptr<A> array)
        : NumberList(std::shared_ptr<zgl::NativeArrayBase>(std::move(array))) {}
    // From a dynamic value: a shared list of doubles stays that list, a native array gives a view,
    // a kit list of numbers a new plain list; anything else is a TypeError.
    static NumberList fromValue(const kit::Value& value);

    // The element count; 0 for a disposed native array.
    size_t size() const {
        if (plain_) {
            return plain_->size();
        }
        return native_->disposed() ? 0 : static_cast<size_t>(native_->length());
    }
    bool empty() const { return size() == 0; }
    // Element i, checked (RangeError past the end).
    double at(size_t i) const;
    // Writes element i (checked) by the storage's rule: native arrays round to their element type
    // (an integer array takes whole numbers only, TypeError otherwise).
    void set(size_t i, double value);
    NumberView view() const {
        if (plain_) {
            return {plain_->data(), plain_->size(), NumberView::Kind::Float64};
        }
        return {native_->rawData(), size(), NumberView::kindOf(native_->elementType())};
    }
    // A new plain list with the same numbers.
    std::vector<double> toVector() const;

    // The storage: the shared plain list, or null for a view (and the reverse).
    const std::shared_ptr<Plain>& plain() const { return plain_; }
    const std::shared_ptr<zgl::NativeArrayBase>& nativeArray() const { return native_; }
    // True when both read and write the same numbers.
    bool sameStorage(const NumberList& other) const {
        return plain_ ? plain_ == other.plain_ : native_ == other.native_;
    }

private:
    std::shared_ptr<Plain> plain_;
    std::shared_ptr<zgl::NativeArrayBase> native_;
};

// Conversion of incoming number sequences into the lists that tracks store.
class AnimationUtils {
public:
    // The same list for a shared plain list, a view for a native array, a copy for anything else.
    template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, kit::Value>) static NumberList
            convertArray(T&& array) {
        return NumberList(std::forward<T>(array));
    }
    static NumberList convertArray(const kit::Value& array) { return NumberList::fromValue(array); }
};

} // namespace lib3d
