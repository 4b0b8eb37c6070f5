#pragma once
// Small operations on growable lists used by the loaders, the engine, the page and the light
// uniform builder. Index arguments are checked: a negative or too large position is a RangeError,
// never a write or read outside the list.
#include "kit/Errors.h"
#include "kit/Value.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace lib3d {

namespace list_detail {
[[noreturn]] void listRangeError(const char* operation, int64_t index, size_t length);

template <class T>
T zeroOf() {
    if constexpr (std::is_same_v<T, kit::Value>) {
        return kit::Value(0);
    } else {
        return T{};
    }
}
} // namespace list_detail

// Removes the items from `index` up to `index + count` or the end of the list, whichever comes
// first; returns the same list. An index beyond the length or a negative index or count is a
// RangeError.
template <class T>
std::vector<T>& splice(std::vector<T>& list, int64_t index, int64_t count = 1) {
    if (index < 0 || static_cast<uint64_t>(index) > list.size() || count < 0) {
        list_detail::listRangeError("splice", index, list.size());
    }
    const auto first = static_cast<size_t>(index);
    const size_t n =
            std::min(static_cast<uint64_t>(count), static_cast<uint64_t>(list.size() - first));
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(first),
               list.begin() + static_cast<std::ptrdiff_t>(first + n));
    return list;
}

// The list-extension form, `list.splice(index, [count = 1])`.
struct ListExtension {
    template <class T>
    static std::vector<T>& splice(std::vector<T>& list, int64_t index, int64_t count = 1) {
        return lib3d::splice(list, index, count);
    }
};

// A new list of the items before `end` (exclusive); a negative end counts back from the length; no
// end copies the whole list. An end outside -length..length is a RangeError.
template <class T>
std::vector<T> slice(const std::vector<T>& list, std::optional<int64_t> end = std::nullopt) {
    const auto length = static_cast<int64_t>(list.size());
    int64_t e = end.value_or(length);
    if (e < 0) {
        e += length;
    }
    if (e < 0 || e > length) {
        list_detail::listRangeError("slice", end.value_or(length), list.size());
    }
    return std::vector<T>(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(e));
}

// Inserts `item` at the front; returns the new length.
template <class T>
int64_t unshift(std::vector<T>& list, T item) {
    list.insert(list.begin(), std::move(item));
    return static_cast<int64_t>(list.size());
}

// list[index] = value; an index at the length appends; beyond it, zeros are appended up to and
// including position `index` first. A negative index is a RangeError.
template <class T>
void listSetter(std::vector<T>& list, int64_t index, T value) {
    if (index < 0) {
        list_detail::listRangeError("listSetter", index, list.size());
    }
    const auto i = static_cast<size_t>(index);
    if (i >= list.size()) {
        list.resize(i + 1, list_detail::zeroOf<T>());
    }
    list[i] = std::move(value);
}

// The largest number of a list, or nothing for an empty list. The comparison is strictly greater,
// so the first of equal largest values wins and a NaN never replaces an earlier value.
template <class T>
requires std::is_arithmetic_v<T> std::optional<T> arrayMax(const std::vector<T>& list) {
    if (list.empty()) {
        return std::nullopt;
    }
    T max = list.front();
    for (const T& v : list) {
        if (v > max) {
            max = v;
        }
    }
    return max;
}

// The same over dynamic values: null for an empty list, otherwise the first largest number kept
// with its own kind (an integer stays an integer). A value that is not a number is a TypeError.
kit::Value arrayMax(const kit::List& list);

} // namespace lib3d
