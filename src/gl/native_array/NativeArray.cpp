/*
 * Implements number arrays over one raw heap block, with a runtime type tag choosing how each
 * element is read and written. The constructors validate sizes before they allocate or adopt
 * memory. Public accessors check the index or liveness, then use the unchecked readInt,
 * readNumber, writeInt and writeDouble. Bulk writes validate their whole input before the first
 * store, so an error leaves the contents unchanged. The instantiations at the end provide the
 * template code that the header declares extern.
 */
#include "gl/native_array/NativeArray.h"

#include "kit/NumberText.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace zgl {

namespace {

int64_t bytesOf(ElementType type) {
    switch (type) {
        case ElementType::Uint8:
        case ElementType::Int8:
            return 1;
        case ElementType::Uint16:
        case ElementType::Int16:
            return 2;
        case ElementType::Float32:
        case ElementType::Uint32:
        case ElementType::Int32:
            return 4;
    }
    // The switch covers every enumerator, so this is reached only by a value outside the enum. It
    // keeps the width nonzero, which the constructors need because they divide by it.
    return 4;
}

// Turns the runtime type tag into a compile-time element type, so generic writes share the rule of
// the typed ones: 200 stored as int8_t becomes -56.
template <class E>
void storeInt(void* memory, int64_t index, int64_t v) {
    static_cast<E*>(memory)[index] = TypedNativeArray<E>::store(v);
}

} // namespace

namespace detail {

void throwViewIndex(int64_t index, int64_t length) {
    throw kit::RangeError("RangeError: index " + std::to_string(index) + " out of range 0.." +
                          std::to_string(length - 1));
}

} // namespace detail

// Empty InitialBytes means zero given bytes, which selects the calloc path in the constructor
// below.
NativeArrayBase::NativeArrayBase(ElementType type, int64_t size)
    : NativeArrayBase(type, size, InitialBytes{}) {}

NativeArrayBase::NativeArrayBase(ElementType type, int64_t size, InitialBytes initial)
    : size_(size), oneByteSize_(bytesOf(type)), type_(type), live_(size) {
    if (size < 0) {
        throw kit::RangeError("RangeError: invalid array length " + std::to_string(size));
    }
    // Dividing the limit avoids overflow in the test itself, and it makes every later size *
    // oneByteSize_ in this constructor fit. With 4-byte elements the largest size accepted is
    // 2305843009213693951.
    if (size > std::numeric_limits<int64_t>::max() / oneByteSize_) {
        throw std::bad_alloc();
    }
    if (initial.count < 0 || initial.count > size * oneByteSize_ ||
        (initial.count > 0 && initial.data == nullptr)) {
        throw kit::RangeError("RangeError: " + std::to_string(initial.count) +
                              " initial bytes for an array of " +
                              std::to_string(size * oneByteSize_));
    }
    // At least one byte, so that a live zero-length array still has an address distinct from
    // "disposed".
    const auto bytes = static_cast<size_t>(std::max<int64_t>(size * oneByteSize_, 1));
    const auto given = static_cast<size_t>(initial.count);
    // Memory that is written whole at once is not zeroed first.
    memory_ = given == 0 ? std::calloc(bytes, 1) : std::malloc(bytes);
    if (memory_ == nullptr) {
        throw std::bad_alloc();
    }
    if (given > 0) {
        if (initial.copy != nullptr) {
            // The callback has to fill all given bytes, because this block came from malloc and
            // its contents are indeterminate until written.
            initial.copy(memory_, initial.data, given, initial.context);
        } else {
            std::memcpy(memory_, initial.data, given);
        }
        // Clears the part not supplied: four floats built from 10 bytes take 16, so the last 6
        // become zero.
        std::memset(static_cast<char*>(memory_) + given, 0, bytes - given);
    }
}

NativeArrayBase::NativeArrayBase(ElementType type, int64_t size, AdoptedMemory adopted)
    : size_(size), oneByteSize_(bytesOf(type)), type_(type), live_(size) {
    // The order matters: the size tests run first, so the product in the last comparison cannot
    // overflow. The count must match exactly, so 10 Uint16 elements need 20 bytes.
    if (size <= 0 || size > std::numeric_limits<int64_t>::max() / oneByteSize_ ||
        adopted.data == nullptr || adopted.count != size * oneByteSize_) {
        throw kit::RangeError("RangeError: " + std::to_string(adopted.count) +
                              " adopted bytes for an array of " +
                              std::to_string(std::max<int64_t>(size, 0) * oneByteSize_));
    }
    memory_ = adopted.data;
}

NativeArrayBase::~NativeArrayBase() {
    // After dispose() the pointer is null and free does nothing, so the block is not freed twice.
    std::free(memory_);
}

void NativeArrayBase::dispose() {
    if (disposed_) {
        return;
    }
    std::free(memory_);
    memory_ = nullptr;
    // A zero limit makes every checkIndex fail from now on. The separate flag is still needed,
    // because a live empty array has a limit of 0 too.
    live_ = 0;
    disposed_ = true;
}

void NativeArrayBase::failIndex(int64_t index) const {
    // checkIndex compares against live_, which cannot tell a bad index from a disposed array.
    // Testing liveness first reports the disposed case as StateError.
    checkLive();
    throw kit::RangeError(std::string(className()) + ": index " + std::to_string(index) +
                          " out of range 0.." + std::to_string(size_ - 1));
}

void NativeArrayBase::failDisposed() const {
    throw kit::StateError(std::string(className()) + " used after dispose");
}

void NativeArrayBase::checkRange(const char* operation, int64_t offset, int64_t count) const {
    // Subtracting count instead of adding it to offset avoids overflow for huge offsets; callers
    // pass a count no larger than size_. With length 10 and 4 elements, offset 6 fits and 7 does
    // not.
    if (offset < 0 || offset > size_ - count) {
        throw kit::RangeError(std::string(className()) + "." + operation + ": " +
                              std::to_string(count) + " elements at offset " +
                              std::to_string(offset) + " do not fit length " +
                              std::to_string(size_));
    }
}

double NativeArrayBase::readNumber(int64_t index) const {
    if (type_ == ElementType::Float32) {
        return static_cast<const float*>(memory_)[index];
    }
    // Integer elements have at most 32 bits, so the conversion to double is exact.
    return static_cast<double>(readInt(index));
}

int64_t NativeArrayBase::readInt(int64_t index) const {
    switch (type_) {
        case ElementType::Uint8:
            return static_cast<const uint8_t*>(memory_)[index];
        case ElementType::Int8:
            return static_cast<const int8_t*>(memory_)[index];
        case ElementType::Uint16:
            return static_cast<const uint16_t*>(memory_)[index];
        case ElementType::Int16:
            return static_cast<const int16_t*>(memory_)[index];
        case ElementType::Uint32:
            return static_cast<const uint32_t*>(memory_)[index];
        case ElementType::Int32:
            return static_cast<const int32_t*>(memory_)[index];
        case ElementType::Float32:
            break;
    }
    // Only reached for the float array, whose callers go through readNumber.
    return static_cast<int64_t>(static_cast<const float*>(memory_)[index]);
}

void NativeArrayBase::writeInt(int64_t index, int64_t value) {
    switch (type_) {
        case ElementType::Float32:
            // The integer passes through double to the nearest float, so 16777217 reads back as
            // 16777216.
            static_cast<float*>(memory_)[index] = detail::toFloat32(static_cast<double>(value));
            return;
        case ElementType::Uint8:
            return storeInt<uint8_t>(memory_, index, value);
        case ElementType::Int8:
            return storeInt<int8_t>(memory_, index, value);
        case ElementType::Uint16:
            return storeInt<uint16_t>(memory_, index, value);
        case ElementType::Int16:
            return storeInt<int16_t>(memory_, index, value);
        case ElementType::Uint32:
            return storeInt<uint32_t>(memory_, index, value);
        case ElementType::Int32:
            return storeInt<int32_t>(memory_, index, value);
    }
}

void NativeArrayBase::writeDouble(int64_t index, double value) {
    if (type_ == ElementType::Float32) {
        static_cast<float*>(memory_)[index] = detail::toFloat32(value);
    } else {
        // wholeNumber throws before writeInt runs, so a rejected value leaves the element as it
        // was.
        writeInt(index, wholeNumber(value));
    }
}

int64_t NativeArrayBase::wholeNumber(double v) const {
    // Infinity equals its own truncation, so the finiteness test is what rejects it.
    if (!std::isfinite(v) || std::trunc(v) != v) {
        throw kit::TypeError(std::string(className()) + ": " + kit::numberText(v) +
                             " is not an integer");
    }
    // The bound is strict because 2^63 does not fit int64_t and casting it would be undefined.
    // -2^63 takes the path below and still comes out as itself.
    if (std::fabs(v) < 9223372036854775808.0) {
        return static_cast<int64_t>(v);
    }
    // Whole numbers beyond int64 keep their low 64 bits (every element keeps at most 32 of them);
    // fmod is exact, and the negation wraps in unsigned arithmetic.
    constexpr double kTwo64 = 18446744073709551616.0;
    // For -(2^64 + 4096) the remainder is 4096, and the negation below gives -4096, the same low
    // bits.
    const auto low = static_cast<uint64_t>(std::fmod(std::fabs(v), kTwo64));
    return static_cast<int64_t>(v < 0 ? 0 - low : low);
}

double NativeArrayBase::getNumber(int64_t index) const {
    checkIndex(index);
    return readNumber(index);
}

kit::Value NativeArrayBase::getValue(int64_t index) const {
    checkIndex(index);
    if (isFloat()) {
        return kit::Value(readNumber(index));
    }
    return kit::Value(readInt(index));
}

void NativeArrayBase::setNumber(int64_t index, double value) {
    checkIndex(index);
    writeDouble(index, value);
}

void NativeArrayBase::setInt(int64_t index, int64_t value) {
    checkIndex(index);
    writeInt(index, value);
}

void NativeArrayBase::setValue(int64_t index, const kit::Value& value) {
    // The index is checked before the value's type, so when both are wrong the index error is the
    // one thrown.
    checkIndex(index);
    if (value.isInt()) {
        writeInt(index, value.asInt());
    } else if (value.isDouble()) {
        writeDouble(index, value.asDouble());
    } else {
        throw kit::TypeError(std::string(className()) + ": " + value.typeName() +
                             " is not a number");
    }
}

NativeArrayBase& NativeArrayBase::set(const kit::List& list, int64_t offset) {
    checkLive();
    // The count is limited by the whole length, not by the room left after offset. Ten values into
    // length 4 at offset 0 write the first four, but three values at offset 2 throw.
    const int64_t n = std::min<int64_t>(size_, static_cast<int64_t>(list.size()));
    checkRange("set", offset, n);
    // Check every value first, so that a bad one leaves the array as it was.
    for (int64_t i = 0; i < n; ++i) {
        const kit::Value& v = list[static_cast<size_t>(i)];
        if (v.isDouble() && !isFloat()) {
            // Called only for its exception; the result is computed again when the value is
            // written.
            wholeNumber(v.asDouble());
        } else if (!v.isNumber()) {
            throw kit::TypeError(std::string(className()) + ": " + v.typeName() +
                                 " is not a number");
        }
    }
    for (int64_t i = 0; i < n; ++i) {
        const kit::Value& v = list[static_cast<size_t>(i)];
        if (v.isInt()) {
            writeInt(offset + i, v.asInt());
        } else {
            // The first pass let only numbers through, so a value that is not an int is a double
            // here.
            writeDouble(offset + i, v.asDouble());
        }
    }
    return *this;
}

void NativeArrayBase::copy(const NativeArrayBase& other) {
    checkLive();
    other.checkLive();
    if (isFloat() != other.isFloat()) {
        throw kit::TypeError(std::string(className()) + ".copy: cannot copy from " +
                             std::string(other.className()));
    }
    const int64_t n = std::min(size_, other.size_);
    // Copying onto itself would change nothing, and leaving here keeps memcpy from getting
    // overlapping blocks.
    if (&other == this || n == 0) {
        return;
    }
    if (type_ == other.type_) {
        std::memcpy(memory_, other.memory_, static_cast<size_t>(n * oneByteSize_));
        return;
    }
    for (int64_t i = 0; i < n; ++i) {
        // Both arrays are integer kinds here, since there is only one float type. Reading
        // sign-extends and writing truncates, so -1 from an Int16 array becomes 4294967295 in a
        // Uint32 one.
        writeInt(i, other.readInt(i));
    }
}

kit::List NativeArrayBase::toJson() const {
    checkLive();
    kit::List list;
    list.reserve(static_cast<size_t>(size_));
    for (int64_t i = 0; i < size_; ++i) {
        list.push_back(isFloat() ? kit::Value(readNumber(i)) : kit::Value(readInt(i)));
    }
    return list;
}

template <class Number>
std::vector<Number> NativeArray<Number>::sublist(int64_t start, std::optional<int64_t> end) const {
    this->checkLive();
    const int64_t stop = end.value_or(this->length());
    // Together the three tests bound both ends. Equal ends are allowed and give an empty vector;
    // 2..4 gives elements 2 and 3.
    if (start < 0 || stop < start || stop > this->length()) {
        throw kit::RangeError(std::string(this->className()) +
                              ".sublist: " + std::to_string(start) + ".." + std::to_string(stop) +
                              " outside 0.." + std::to_string(this->length()));
    }
    std::vector<Number> out;
    out.reserve(static_cast<size_t>(stop - start));
    for (int64_t i = start; i < stop; ++i) {
        if constexpr (std::is_same_v<Number, double>) {
            out.push_back(this->readNumber(i));
        } else {
            out.push_back(this->readInt(i));
        }
    }
    return out;
}

// The header's extern declarations stop other sources from instantiating these classes, and
// sublist has its body only here. A new element type needs a line in both places.
template class NativeArray<double>;
template class NativeArray<int64_t>;
template class TypedNativeArray<float>;
template class TypedNativeArray<uint8_t>;
template class TypedNativeArray<int8_t>;
template class TypedNativeArray<uint16_t>;
template class TypedNativeArray<int16_t>;
template class TypedNativeArray<uint32_t>;
template class TypedNativeArray<int32_t>;

} // namespace zgl
