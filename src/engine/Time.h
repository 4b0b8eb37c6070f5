#pragma once
// Time: the time of day. Here only the ambient light that image sprites and planes follow; the
// hour, the sun and the sky join it with the day cycle.
#include <memory>

namespace lib3d {
class Light;
}

namespace engine {

class Time {
public:
    // The ambient light (none before the day cycle starts).
    static std::shared_ptr<lib3d::Light>& ambientlight();
};

} // namespace engine
