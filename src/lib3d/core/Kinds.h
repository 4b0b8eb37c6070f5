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

// Beside its enum, each family declares `constexpr Kind parentKind(Kind)`, a switch without a
// default that gives each kind's parent and the root itself, and `constexpr Kind lastKind(Kind)`,
// its last kind. Entry k of the table has bit b set when kind k is kind b or derived from it.
template <class Kind>
inline constexpr auto kindTable = [] {
    constexpr size_t count = static_cast<size_t>(lastKind(Kind{})) + 1;
    static_assert(count <= 64, "a family's kinds fit one 64-bit mask");
    std::array<uint64_t, count> table{};
    for (size_t k = 0; k < count; ++k) {
        auto kind = static_cast<Kind>(k);
        for (size_t depth = 0; depth < count; ++depth) {
            table[k] |= uint64_t{1} << static_cast<size_t>(kind);
            const Kind up = parentKind(kind);
            if (up == kind) {
                break;
            }
            kind = up;
        }
    }
    return table;
}();

// True when `kind` is `base` or derived from it.
template <class Kind>
constexpr bool isKind(Kind kind, Kind base) {
    return (kindTable<Kind>[static_cast<size_t>(kind)] >> static_cast<size_t>(base)) & 1;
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
