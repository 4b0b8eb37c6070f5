#pragma once
// A node's (or ray caster's) layer membership: a 64-bit mask, layer 0 only by default. A plain
// value held inline by its owner.
#include <cstdint>

namespace lib3d {

class Layers {
public:
    int64_t mask = 1;

    // Set or clear bit `channel`; a channel above 63 changes nothing, a negative one is an
    // ArgumentError. Both return the new mask.
    int64_t enable(int64_t channel);
    int64_t disable(int64_t channel);
    int64_t disableAll() {
        mask = 0;
        return mask;
    }
    // True when the two masks share at least one bit.
    bool test(const Layers& other) const { return (mask & other.mask) != 0; }
};

} // namespace lib3d
