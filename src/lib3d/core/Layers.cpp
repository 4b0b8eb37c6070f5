/*
 * Switches single layers on and off in a mask.
 */
#include "lib3d/core/Layers.h"

#include "kit/Checked.h"

namespace lib3d {

int64_t Layers::enable(int64_t channel) {
    // From mask 1, enabling channel 2 gives 1 | 4 = 5.
    mask = static_cast<int64_t>(static_cast<uint64_t>(mask) | kit::bitAt(channel));
    return mask;
}

int64_t Layers::disable(int64_t channel) {
    mask = static_cast<int64_t>(static_cast<uint64_t>(mask) & ~kit::bitAt(channel));
    return mask;
}

} // namespace lib3d
