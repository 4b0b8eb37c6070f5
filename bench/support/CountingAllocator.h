#pragma once
// The counting allocator of the memory benchmarks: every operator new and delete of the program
// goes through the counter of support/AllocationCount.h. Include it in one source file of a
// program only (it replaces the global operators).
#include "support/AllocationCount.h"

// The replacements below pair malloc with free; GCC's inliner cannot see that operator new and
// operator delete are both replaced here and warns at every inlined container.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    return zarvane::bench::allocate(size, alignof(std::max_align_t));
}
void* operator new[](std::size_t size) {
    return zarvane::bench::allocate(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t a) {
    return zarvane::bench::allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return zarvane::bench::allocate(size, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept {
    zarvane::bench::release(p);
}
void operator delete[](void* p) noexcept {
    zarvane::bench::release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    zarvane::bench::release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    zarvane::bench::release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    zarvane::bench::release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    zarvane::bench::release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    zarvane::bench::release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    zarvane::bench::release(p);
}
