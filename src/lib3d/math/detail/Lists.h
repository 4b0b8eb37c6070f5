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

// Checks that count elements fit from offset on in a list of the given size.
inline void checkListRange(int64_t size, int64_t offset, int64_t count) {
    if (offset < 0) {
        throwListRange(offset, size);
    }
    if (offset + count > size) {
        throwListRange(size < offset ? offset : size, size);
    }
}

template <class L>
void checkList(const L& list, size_t offset, int64_t count) {
    checkListRange(listSize(list), static_cast<int64_t>(offset), count);
}

} // namespace lib3d::math::detail
