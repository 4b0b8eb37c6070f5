#pragma once
// The allocation counter of the memory benchmarks, on only while a measurement runs; the program's
// operator new and delete count through it once support/CountingAllocator.h replaces them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace zarvane::bench {

struct AllocationCount {
    bool on = false;
    // What was asked for: allocations and their requested bytes.
    int64_t count = 0;
    int64_t bytes = 0;
    // What is still held of it: allocations less releases, and the heap's usable bytes of each.
    int64_t live = 0;
    int64_t liveBytes = 0;
};
inline AllocationCount& counted() {
    static AllocationCount c;
    return c;
}

inline void* allocate(std::size_t size, std::size_t alignment) {
    AllocationCount& c = counted();
    if (c.on) {
        ++c.count;
        c.bytes += static_cast<int64_t>(size);
    }
    void* p =
            alignment <= alignof(std::max_align_t)
                    ? std::malloc(size ? size : 1)
                    : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (!p) {
        throw std::bad_alloc();
    }
    if (c.on) {
        ++c.live;
        c.liveBytes += static_cast<int64_t>(malloc_usable_size(p));
    }
    return p;
}

inline void release(void* p) {
    AllocationCount& c = counted();
    if (c.on && p) {
        --c.live;
        c.liveBytes -= static_cast<int64_t>(malloc_usable_size(p));
    }
    std::free(p);
}

} // namespace zarvane::bench
