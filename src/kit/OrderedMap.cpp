#include "kit/OrderedMap.h"

#include <chrono>
#include <random>

namespace kit::detail {

namespace {

// SipHash-1-3: a keyed hash made for tables fed by outside data, cheap on short keys. Without its
// key, nobody can choose texts that meet in one place of the table.
struct SipState {
    uint64_t v0, v1, v2, v3;

    static uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

    void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }

    void block(uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

struct SipKey {
    uint64_t k0, k1;
};

// Drawn once, on first use: a map's index must hash alike for the life of the process, and the
// maps built while static tables start up may come before any other initialisation.
SipKey drawKey() {
    try {
        std::random_device device;
        const auto word = [&] { return (uint64_t{device()} << 32) | device(); };
        return {word(), word()};
    } catch (const std::exception&) {
        // No random source: the addresses the loader chose and the time still differ per run.
        static const int anchor = 0;
        const auto now =
                static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        return {reinterpret_cast<uintptr_t>(&anchor) ^ now,
                reinterpret_cast<uintptr_t>(&drawKey) * 0x9E3779B97F4A7C15u ^ now};
    }
}

} // namespace

uint64_t seededHash(const void* data, size_t size) noexcept {
    static const SipKey key = drawKey();
    SipState s{key.k0 ^ 0x736f6d6570736575u, key.k1 ^ 0x646f72616e646f6du,
               key.k0 ^ 0x6c7967656e657261u, key.k1 ^ 0x7465646279746573u};
    const auto* p = static_cast<const unsigned char*>(data);
    const unsigned char* const whole = p + (size & ~size_t{7});
    for (; p != whole; p += 8) {
        uint64_t m;
        std::memcpy(&m, p, 8);
        s.block(m);
    }
    // The last block: the bytes left over and the length's low byte on top.
    uint64_t last = static_cast<uint64_t>(size) << 56;
    for (size_t i = 0; i < (size & 7); ++i) {
        last |= uint64_t{p[i]} << (8 * i);
    }
    s.block(last);
    s.v2 ^= 0xff;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

} // namespace kit::detail
