#pragma once
// Access to the lists that the math types read from and write to: std::vector, std::array, spans,
// native typed arrays and their views. Bounds are checked once per call, before anything is read or
// written.
#include <cstddef>
#include <cstdint>

namespace lib3d::math::detail {

template <class L>
int64_t listSize(const L& list) {
    if constexpr (requires { list.size(); }) {
        return static_cast<int64_t>(list.size());
    } else {
        return static_cast<int64_t>(list.length());
    }
}

// RangeError naming the first index that does not fit.
[[noreturn]] void throwListRange(int64_t index, int64_t length);

// Checks that count elements fit from offset on in a list of the given size. Compared as
// offset > size - count, so that an offset near the top of the range cannot overflow the sum.
inline void checkListRange(int64_t size, int64_t offset, int64_t count) {
    if (offset < 0) {
        throwListRange(offset, size);
    }
    if (offset > size - count) {
        throwListRange(size < offset ? offset : size, size);
    }
}

// The longest list a write may grow: an offset handed in from outside must not turn into a
// multi-terabyte allocation.
inline constexpr size_t kMaxGrownLength = size_t{1} << 31;

// The length of a new or grown list that holds count elements from offset on; RangeError when
// that length passes kMaxGrownLength (which also keeps the sum from wrapping).
inline size_t grownLength(size_t offset, size_t count) {
    if (count > kMaxGrownLength || offset > kMaxGrownLength - count) {
        throwListRange(static_cast<int64_t>(offset > INT64_MAX ? INT64_MAX : offset), 0);
    }
    return offset + count;
}

template <class L>
void checkList(const L& list, size_t offset, int64_t count) {
    checkListRange(listSize(list), static_cast<int64_t>(offset), count);
}

} // namespace lib3d::math::detail
