#pragma once
// Native typed arrays: fixed-length arrays of numbers of one element type in zero-filled native
// memory that GL calls read directly. Code builds them with std::make_shared (Float32Array,
// Uint8Array, Int8Array, Uint16Array, Int16Array, Uint32Array, Int32Array) and holds them by
// shared_ptr; a kit::Value can hold them too.
//
// Class tree (each line derives from the one above):
//   NativeArrayBase: any element type; length, bytes, address, generic element access, dynamic
//       set, copy, toJson, dispose, cloneArray.
//   NativeArray<Number>: Number is double (float class) or int64_t (integer classes); typed get,
//       set, sublist.
//   PlatformNativeArray<Number>: typed element write (setAt).
//   TypedNativeArray<E>: storage of element E; data, toTypedList, operator[].
//   NativeFloat32Array ... NativeInt32Array: one per element type; constructor by size, from.
//   Float32Array ... Int32Array: the web-named classes the system constructs; each adds clone
//       (Int8Array adds nothing: NativeInt8Array::clone serves it).
//
// Write rule: the float class stores the value rounded to the nearest 32-bit float; the integer
// classes keep the element's width of low bits of the integer (300 into a Uint8Array reads 44, -1
// reads 255). Integer arrays take integers: a double given through the generic paths must be a
// finite whole number, otherwise TypeError.
//
// Lifetime: an array owns its memory until dispose() (safe to call twice). Once disposed, data()
// and rawData() return nullptr and every element access, view, set, copy, sublist, toJson or clone
// throws kit::StateError; length() still reports the size it was built with. Views (toTypedList)
// are valid only while the memory is. Index errors (reads included) and set past the end throw
// kit::RangeError and write nothing. Not thread-safe: arrays live on the UI thread like the GL
// context that reads them.
#include "kit/Errors.h"
#include "kit/Value.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zgl {

enum class ElementType { Float32, Uint8, Int8, Uint16, Int16, Uint32, Int32 };

namespace detail {
[[noreturn]] void throwViewIndex(int64_t index, int64_t length);
// v rounded to the nearest 32-bit float; out-of-range magnitudes become the largest float or
// infinity as IEEE rounding gives, never an undefined conversion. Inline: every float store of the
// bulk attribute operations goes through it.
inline float toFloat32(double v) {
#if defined(__SSE2__)
    // The instruction rounds by IEEE rules for every input, overflow and NaN included, with no
    // branch: this runs for every float the bulk attribute operations store.
    return _mm_cvtss_f32(_mm_cvtsd_ss(_mm_setzero_ps(), _mm_set_sd(v)));
#else
    // Halfway between the largest float and 2^128: from here on IEEE rounding gives infinity.
    constexpr double kOverflow = 340282356779733661637539395458142568448.0;
    if (!(std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))) {
        return static_cast<float>(v);
    }
    const float limit = std::fabs(v) >= kOverflow ? std::numeric_limits<float>::infinity()
                                                  : std::numeric_limits<float>::max();
    return v < 0 ? -limit : limit;
#endif
}
} // namespace detail

// A view of an array's native memory (no copy). Indexing is checked (RangeError); the elements are
// the raw stored elements, so writes through the view follow C++ conversion into E.
template <class E>
class TypedList {
public:
    TypedList() = default;
    TypedList(E* data, int64_t size) : data_(data), size_(size) {}

    int64_t length() const { return size_; }
    int64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    E* data() const { return data_; }
    E* begin() const { return data_; }
    E* end() const { return data_ + size_; }
    E& operator[](int64_t i) const {
        if (static_cast<uint64_t>(i) >= static_cast<uint64_t>(size_)) {
            detail::throwViewIndex(i, size_);
        }
        return data_[i];
    }
    std::span<E> span() const { return {data_, static_cast<size_t>(size_)}; }
    operator std::span<E>() const { return span(); }

private:
    E* data_ = nullptr;
    int64_t size_ = 0;
};

// Copies count bytes from in to out; context is the caller's own.
using CopyBytes = void (*)(void* out, const void* in, size_t count, void* context);

// The first `count` bytes of an array's memory taken from `data` as it is built (the rest zero):
// a loader fills its arrays from a buffer in one pass instead of zeroing them and then copying.
// `copy`, when given, copies instead of memcpy, so that a loader can read the bytes on the way.
struct InitialBytes {
    const void* data = nullptr;
    int64_t count = 0;
    CopyBytes copy = nullptr;
    void* context = nullptr;
};

// Memory from std::malloc holding exactly the array's bytes, which the array takes over as its own
// (and frees): a decoded image becomes a texture's array without a copy.
struct AdoptedMemory {
    void* data = nullptr;
    int64_t count = 0;
};

// Root of every native array: what GL and code that holds an array of any element type need.
class NativeArrayBase : public kit::Object {
public:
    NativeArrayBase(const NativeArrayBase&) = delete;
    NativeArrayBase& operator=(const NativeArrayBase&) = delete;
    ~NativeArrayBase() override;

    // The concrete class's name: "Float32Array", "Uint16Array", ... ("NativeInt8Array" for a clone
    // of an Int8Array); the JSON form names an array's kind with it.
    virtual std::string_view className() const = 0;
    ElementType elementType() const { return type_; }
    bool isFloat() const { return type_ == ElementType::Float32; }

    int64_t length() const { return size_; }
    int64_t oneByteSize() const { return oneByteSize_; }
    int64_t lengthInBytes() const { return size_ * oneByteSize_; }
    bool disposed() const { return disposed_; }

    // Address of element 0 for GL calls; nullptr once disposed.
    void* rawData() { return memory_; }
    const void* rawData() const { return memory_; }

    // Generic element access. Reads widen exactly (integers as int64 inside the double or Value).
    double getNumber(int64_t index) const;
    kit::Value getValue(int64_t index) const;
    // Writes by this array's write rule; an integer array rejects NaN, infinities and fractions
    // (TypeError).
    void setNumber(int64_t index, double value);
    void setInt(int64_t index, int64_t value);
    // An int or double Value; anything else is a TypeError.
    void setValue(int64_t index, const kit::Value& value);

    // Dynamic form of set: the first min(length, list length) numbers of the list written from
    // offset on. Past the end, or a value this array cannot take: the error, and nothing written.
    NativeArrayBase& set(const kit::List& list, int64_t offset = 0);

    // Writes the first min(length, other's length) elements of other to the start of this array,
    // converted by this array's write rule. A float array and an integer array cannot be copied
    // into each other (TypeError).
    void copy(const NativeArrayBase& other);

    // All elements as a list of numbers (ints for integer arrays, doubles for the float array).
    kit::List toJson() const;

    // Releases the memory once; later calls do nothing.
    void dispose();

    // A new array of the class that clone() gives, with its own memory, for code that does not know
    // the type.
    virtual std::shared_ptr<NativeArrayBase> cloneArray() const = 0;

protected:
    // Allocates size elements of zeroed memory; a negative size is a RangeError, memory that cannot
    // be had throws std::bad_alloc.
    NativeArrayBase(ElementType type, int64_t size);
    // The same with the first bytes.count bytes copied from bytes.data; more bytes than the array
    // holds, or a negative count, is a RangeError.
    NativeArrayBase(ElementType type, int64_t size, InitialBytes bytes);
    // Takes over memory.data; a count that is not the array's size in bytes (at least one), or no
    // memory, is a RangeError and nothing is taken.
    NativeArrayBase(ElementType type, int64_t size, AdoptedMemory memory);

    void checkIndex(int64_t index) const {
        if (static_cast<uint64_t>(index) >= static_cast<uint64_t>(live_)) {
            failIndex(index);
        }
    }
    void checkLive() const {
        if (disposed_) {
            failDisposed();
        }
    }
    // Checks that count elements fit at offset (RangeError naming the operation otherwise).
    void checkRange(const char* operation, int64_t offset, int64_t count) const;
    [[noreturn]] void failIndex(int64_t index) const;
    [[noreturn]] void failDisposed() const;

    // Unchecked element access by the generic kind; index and liveness are checked by the caller.
    double readNumber(int64_t index) const;
    int64_t readInt(int64_t index) const;
    void writeInt(int64_t index, int64_t value);
    void writeDouble(int64_t index, double value);
    // For integer arrays: the whole-number value of v, or TypeError.
    int64_t wholeNumber(double v) const;

    void* memory_ = nullptr;

private:
    int64_t size_;
    int64_t oneByteSize_;
    bool disposed_ = false;
    ElementType type_;
    // size_ while live, 0 once disposed: one comparison guards every element access.
    int64_t live_;
};

// Arrays of one number kind: double for the float class, int64_t for the integer classes.
template <class Number>
class NativeArray : public NativeArrayBase {
    static_assert(std::is_same_v<Number, double> || std::is_same_v<Number, int64_t>);

public:
    using NativeArrayBase::set;

    virtual Number get(int64_t index) const = 0;

    // Algorithms of set: n = min(length, list length); past the end throws RangeError and writes
    // nothing; returns the array itself.
    NativeArray& set(std::span<const Number> list, int64_t offset = 0) {
        this->checkLive();
        const int64_t n = std::min<int64_t>(this->length(), static_cast<int64_t>(list.size()));
        this->checkRange("set", offset, n);
        writeRange(offset, list.first(static_cast<size_t>(n)));
        return *this;
    }
    NativeArray& set(std::initializer_list<Number> list, int64_t offset = 0) {
        return set(std::span<const Number>(list.begin(), list.size()), offset);
    }

    // Copies of the elements from start up to end (not included); end defaults to the length.
    std::vector<Number> sublist(int64_t start = 0, std::optional<int64_t> end = std::nullopt) const;

protected:
    using NativeArrayBase::NativeArrayBase;
    // Writes list at offset by the write rule; the range is already checked.
    virtual void writeRange(int64_t offset, std::span<const Number> list) = 0;
};

// Adds the checked element write of the number kind (the generic operator[]=).
template <class Number>
class PlatformNativeArray : public NativeArray<Number> {
public:
    virtual void setAt(int64_t index, Number value) = 0;

protected:
    using NativeArray<Number>::NativeArray;
};

template <class E>
struct ElementTraits;
template <>
struct ElementTraits<float> {
    using Number = double;
    static constexpr ElementType type = ElementType::Float32;
};
template <>
struct ElementTraits<uint8_t> {
    using Number = int64_t;
    static constexpr ElementType type = ElementType::Uint8;
};
template <>
struct ElementTraits<int8_t> {
    using Number = int64_t;
    static constexpr ElementType type = ElementType::Int8;
};
template <>
struct ElementTraits<uint16_t> {
    using Number = int64_t;
    static constexpr ElementType type = ElementType::Uint16;
};
template <>
struct ElementTraits<int16_t> {
    using Number = int64_t;
    static constexpr ElementType type = ElementType::Int16;
};
template <>
struct ElementTraits<uint32_t> {
    using Number = int64_t;
    static constexpr ElementType type = ElementType::Uint32;
};
template <>
struct ElementTraits<int32_t> {
    using Number = int64_t;
    static constexpr ElementType type = ElementType::Int32;
};

// Storage of element type E. Reads go straight to memory; a[i] = v writes by the write rule
// (integer arrays accept only integer types here: convert a double with kit::toInt first, or use
// setNumber).
template <class E>
class TypedNativeArray : public PlatformNativeArray<typename ElementTraits<E>::Number> {
public:
    using Element = E;
    using Number = typename ElementTraits<E>::Number;

    // The stored element for value v by the write rule.
    static E store(Number v) {
        if constexpr (std::is_floating_point_v<E>) {
            return detail::toFloat32(v);
        } else {
            // Unsigned truncation keeps the low bits; the signed reinterpretation is modular since
            // C++20.
            return static_cast<E>(static_cast<uint64_t>(v));
        }
    }

    // Write proxy returned by the non-const operator[].
    class Ref {
    public:
        explicit Ref(E* p) : p_(p) {}
        Ref(const Ref&) = default;
        operator Number() const { return static_cast<Number>(*p_); }
        Ref& operator=(const Ref& other) {
            *p_ = *other.p_;
            return *this;
        }
        template <class T>
        requires std::is_arithmetic_v<T> &&
                (std::is_floating_point_v<E> || std::is_integral_v<T>)Ref&
                operator=(T v) {
            if constexpr (std::is_floating_point_v<E>) {
                *p_ = detail::toFloat32(static_cast<double>(v));
            } else {
                *p_ = store(static_cast<int64_t>(v));
            }
            return *this;
        }
        // Integer arrays take integers: convert a double with kit::toInt, or use setNumber.
        template <class T>
        requires std::is_floating_point_v<T> && std::is_integral_v<E> Ref& operator=(T) = delete;
        // Integer kinds compute in unsigned 64 bits, which wraps instead of overflowing, and keep
        // the low bits as stores do.
        Ref& operator+=(Number v) { return *this = Arith(static_cast<Number>(*this)) + Arith(v); }
        Ref& operator-=(Number v) { return *this = Arith(static_cast<Number>(*this)) - Arith(v); }
        Ref& operator*=(Number v) { return *this = Arith(static_cast<Number>(*this)) * Arith(v); }

    private:
        using Arith = std::conditional_t<std::is_floating_point_v<E>, double, uint64_t>;
        E* p_;
    };

    // Address of element 0 for GL calls; nullptr once disposed.
    E* data() { return static_cast<E*>(this->memory_); }
    const E* data() const { return static_cast<const E*>(this->memory_); }

    // A new view of the same memory; StateError once disposed.
    TypedList<E> toTypedList() {
        this->checkLive();
        return {data(), this->length()};
    }
    TypedList<const E> toTypedList() const {
        this->checkLive();
        return {data(), this->length()};
    }

    Number operator[](int64_t index) const {
        this->checkIndex(index);
        return static_cast<Number>(data()[index]);
    }
    Ref operator[](int64_t index) {
        this->checkIndex(index);
        return Ref(data() + index);
    }

    Number get(int64_t index) const override { return (*this)[index]; }
    void setAt(int64_t index, Number value) override {
        this->checkIndex(index);
        data()[index] = store(value);
    }

protected:
    explicit TypedNativeArray(int64_t size)
        : PlatformNativeArray<Number>(ElementTraits<E>::type, size) {}
    TypedNativeArray(int64_t size, InitialBytes bytes)
        : PlatformNativeArray<Number>(ElementTraits<E>::type, size, bytes) {}
    TypedNativeArray(int64_t size, AdoptedMemory memory)
        : PlatformNativeArray<Number>(ElementTraits<E>::type, size, memory) {}

    void writeRange(int64_t offset, std::span<const Number> list) override {
        E* out = data() + offset;
        for (Number v : list) {
            *out++ = store(v);
        }
    }

    // `from`: a zero-filled array of the list's length with the list written in order.
    template <class Self>
    static std::shared_ptr<Self> makeFrom(std::span<const Number> list) {
        auto array = std::make_shared<Self>(static_cast<int64_t>(list.size()));
        array->writeRange(0, list);
        return array;
    }

    // `clone`: same length, elements copied into new memory of class Self.
    template <class Self>
    std::shared_ptr<Self> makeClone() const {
        this->checkLive();
        auto array = std::make_shared<Self>(this->length());
        std::copy(data(), data() + this->length(), array->data());
        return array;
    }
};

extern template class NativeArray<double>;
extern template class NativeArray<int64_t>;
extern template class TypedNativeArray<float>;
extern template class TypedNativeArray<uint8_t>;
extern template class TypedNativeArray<int8_t>;
extern template class TypedNativeArray<uint16_t>;
extern template class TypedNativeArray<int16_t>;
extern template class TypedNativeArray<uint32_t>;
extern template class TypedNativeArray<int32_t>;

// `from` of the classes that have it: a new array of the class holding the list's numbers.
#define ZGL_FROM(Name)                                                                             \
    static std::shared_ptr<Name> from(std::span<const Number> list) {                              \
        return makeFrom<Name>(list);                                                               \
    }                                                                                              \
    static std::shared_ptr<Name> from(std::initializer_list<Number> list) {                        \
        return makeFrom<Name>(std::span<const Number>(list.begin(), list.size()));                 \
    }

class NativeFloat32Array : public TypedNativeArray<float> {
public:
    explicit NativeFloat32Array(int64_t size) : TypedNativeArray<float>(size) {}
    NativeFloat32Array(int64_t size, InitialBytes bytes) : TypedNativeArray<float>(size, bytes) {}
    ZGL_FROM(NativeFloat32Array)
    std::string_view className() const override { return "NativeFloat32Array"; }
    std::shared_ptr<NativeArrayBase> cloneArray() const override {
        return makeClone<NativeFloat32Array>();
    }
};

class NativeUint8Array : public TypedNativeArray<uint8_t> {
public:
    explicit NativeUint8Array(int64_t size) : TypedNativeArray<uint8_t>(size) {}
    NativeUint8Array(int64_t size, InitialBytes bytes) : TypedNativeArray<uint8_t>(size, bytes) {}
    NativeUint8Array(int64_t size, AdoptedMemory memory)
        : TypedNativeArray<uint8_t>(size, memory) {}
    ZGL_FROM(NativeUint8Array)
    std::string_view className() const override { return "NativeUint8Array"; }
    std::shared_ptr<NativeArrayBase> cloneArray() const override {
        return makeClone<NativeUint8Array>();
    }
};

// The signed 8-bit class carries clone itself, and its clone serves Int8Array too.
class NativeInt8Array : public TypedNativeArray<int8_t> {
public:
    explicit NativeInt8Array(int64_t size) : TypedNativeArray<int8_t>(size) {}
    NativeInt8Array(int64_t size, InitialBytes bytes) : TypedNativeArray<int8_t>(size, bytes) {}
    ZGL_FROM(NativeInt8Array)
    std::shared_ptr<NativeInt8Array> clone() const { return makeClone<NativeInt8Array>(); }
    std::string_view className() const override { return "NativeInt8Array"; }
    std::shared_ptr<NativeArrayBase> cloneArray() const override { return clone(); }
};

class NativeUint16Array : public TypedNativeArray<uint16_t> {
public:
    explicit NativeUint16Array(int64_t size) : TypedNativeArray<uint16_t>(size) {}
    NativeUint16Array(int64_t size, InitialBytes bytes) : TypedNativeArray<uint16_t>(size, bytes) {}
    ZGL_FROM(NativeUint16Array)
    std::string_view className() const override { return "NativeUint16Array"; }
    std::shared_ptr<NativeArrayBase> cloneArray() const override {
        return makeClone<NativeUint16Array>();
    }
};

class NativeInt16Array : public TypedNativeArray<int16_t> {
public:
    explicit NativeInt16Array(int64_t size) : TypedNativeArray<int16_t>(size) {}
    NativeInt16Array(int64_t size, InitialBytes bytes) : TypedNativeArray<int16_t>(size, bytes) {}
    ZGL_FROM(NativeInt16Array)
    std::string_view className() const override { return "NativeInt16Array"; }
    std::shared_ptr<NativeArrayBase> cloneArray() const override {
        return makeClone<NativeInt16Array>();
    }
};

class NativeUint32Array : public TypedNativeArray<uint32_t> {
public:
    explicit NativeUint32Array(int64_t size) : TypedNativeArray<uint32_t>(size) {}
    NativeUint32Array(int64_t size, InitialBytes bytes) : TypedNativeArray<uint32_t>(size, bytes) {}
    ZGL_FROM(NativeUint32Array)
    std::string_view className() const override { return "NativeUint32Array"; }
    std::shared_ptr<NativeArrayBase> cloneArray() const override {
        return makeClone<NativeUint32Array>();
    }
};

// Built by size only.
class NativeInt32Array : public TypedNativeArray<int32_t> {
public:
    explicit NativeInt32Array(int64_t size) : TypedNativeArray<int32_t>(size) {}
    NativeInt32Array(int64_t size, InitialBytes bytes) : TypedNativeArray<int32_t>(size, bytes) {}
    std::string_view className() const override { return "NativeInt32Array"; }
    std::shared_ptr<NativeArrayBase> cloneArray() const override {
        return makeClone<NativeInt32Array>();
    }
};

class Float32Array : public NativeFloat32Array {
public:
    explicit Float32Array(int64_t size) : NativeFloat32Array(size) {}
    Float32Array(int64_t size, InitialBytes bytes) : NativeFloat32Array(size, bytes) {}
    ZGL_FROM(Float32Array)
    std::shared_ptr<Float32Array> clone() const { return makeClone<Float32Array>(); }
    std::string_view className() const override { return "Float32Array"; }
    std::shared_ptr<NativeArrayBase> cloneArray() const override { return clone(); }
};

class Uint8Array : public NativeUint8Array {
public:
    explicit Uint8Array(int64_t size) : NativeUint8Array(size) {}
    Uint8Array(int64_t size, InitialBytes bytes) : NativeUint8Array(size, bytes) {}
    Uint8Array(int64_t size, AdoptedMemory memory) : NativeUint8Array(size, memory) {}
    ZGL_FROM(Uint8Array)
    std::shared_ptr<Uint8Array> clone() const { return makeClone<Uint8Array>(); }
    std::string_view className() const override { return "Uint8Array"; }
    std::shared_ptr<NativeArrayBase> cloneArray() const override { return clone(); }
};

// Adds nothing to its base: its clone() is NativeInt8Array's and gives a NativeInt8Array.
class Int8Array : public NativeInt8Array {
public:
    explicit Int8Array(int64_t size) : NativeInt8Array(size) {}
    Int8Array(int64_t size, InitialBytes bytes) : NativeInt8Array(size, bytes) {}
    ZGL_FROM(Int8Array)
    std::string_view className() const override { return "Int8Array"; }
};

class Uint16Array : public NativeUint16Array {
public:
    explicit Uint16Array(int64_t size) : NativeUint16Array(size) {}
    Uint16Array(int64_t size, InitialBytes bytes) : NativeUint16Array(size, bytes) {}
    ZGL_FROM(Uint16Array)
    std::shared_ptr<Uint16Array> clone() const { return makeClone<Uint16Array>(); }
    std::string_view className() const override { return "Uint16Array"; }
    std::shared_ptr<NativeArrayBase> cloneArray() const override { return clone(); }
};

class Int16Array : public NativeInt16Array {
public:
    explicit Int16Array(int64_t size) : NativeInt16Array(size) {}
    Int16Array(int64_t size, InitialBytes bytes) : NativeInt16Array(size, bytes) {}
    ZGL_FROM(Int16Array)
    std::shared_ptr<Int16Array> clone() const { return makeClone<Int16Array>(); }
    std::string_view className() const override { return "Int16Array"; }
    std::shared_ptr<NativeArrayBase> cloneArray() const override { return clone(); }
};

class Uint32Array : public NativeUint32Array {
public:
    explicit Uint32Array(int64_t size) : NativeUint32Array(size) {}
    Uint32Array(int64_t size, InitialBytes bytes) : NativeUint32Array(size, bytes) {}
    ZGL_FROM(Uint32Array)
    std::shared_ptr<Uint32Array> clone() const { return makeClone<Uint32Array>(); }
    std::string_view className() const override { return "Uint32Array"; }
    std::shared_ptr<NativeArrayBase> cloneArray() const override { return clone(); }
};

class Int32Array : public NativeInt32Array {
public:
    explicit Int32Array(int64_t size) : NativeInt32Array(size) {}
    Int32Array(int64_t size, InitialBytes bytes) : NativeInt32Array(size, bytes) {}
    std::shared_ptr<Int32Array> clone() const { return makeClone<Int32Array>(); }
    std::string_view className() const override { return "Int32Array"; }
    std::shared_ptr<NativeArrayBase> cloneArray() const override { return clone(); }
};

#undef ZGL_FROM

} // namespace zgl
