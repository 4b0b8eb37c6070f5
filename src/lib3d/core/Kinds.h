#pragma once
// How the library tells kinds apart: each family (nodes, materials, textures) has an enum of its
// kinds, set once by each kind's constructor and read with kind(). Each family names the parent of
// every kind in a switch without a default, so that the compiler names the place a new kind must
// go; whether an object is of a kind or derived from it is one look-up in a table made from those
// parents at compile time. `as<T>` is the one checked downcast: null when the object's kind is not
// T's kind or derived from it. The `type` texts stay what they are for readers (JSON forms, program
// keys, messages); no decision reads them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace lib3d {

// Entry k has bit b set when kind k is kind b or one of its descendants. `parent` gives each kind's
// parent and the root its own kind.
template <class Kind, size_t Count>
constexpr std::array<uint64_t, Count> kindTable(Kind (*parent)(Kind)) {
    static_assert(Count <= 64, "a family's kinds fit one 64-bit mask");
    std::array<uint64_t, Count> table{};
    for (size_t k = 0; k < Count; ++k) {
        auto kind = static_cast<Kind>(k);
        for (size_t depth = 0; depth < Count; ++depth) {
            table[k] |= uint64_t{1} << static_cast<size_t>(kind);
            const Kind up = parent(kind);
            if (up == kind) {
                break;
            }
            kind = up;
        }
    }
    return table;
}

// The checked downcast: `object` as a T when its kind is T's or derived from it, else null.
template <class T, class Base>
auto as(Base* object) -> std::conditional_t<std::is_const_v<Base>, const T, T>* {
    using Result = std::conditional_t<std::is_const_v<Base>, const T, T>;
    return object != nullptr && isKind(object->kind(), T::ownKind) ? static_cast<Result*>(object)
                                                                   : nullptr;
}

template <class T, class Base>
std::shared_ptr<T> as(const std::shared_ptr<Base>& object) {
    return as<T>(object.get()) != nullptr ? std::static_pointer_cast<T>(object) : nullptr;
}

} // namespace lib3d
