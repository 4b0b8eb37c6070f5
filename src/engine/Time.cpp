#include "engine/Time.h"

#include "engine/World.h"

namespace engine {

std::shared_ptr<lib3d::Light>& Time::ambientlight() {
    return World::current().state.time.ambientlight;
}

} // namespace engine
