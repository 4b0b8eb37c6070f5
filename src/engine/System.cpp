#include "engine/System.h"

#include "engine/World.h"

namespace engine {

int64_t System::currentMilliseconds() {
    const int64_t us = World::current().wallMicros();
    return us >= 0 ? us / 1000 : -((-(us + 1)) / 1000) - 1;
}

bool& System::running() {
    return World::current().state.system.running;
}

std::string& System::appstate() {
    return World::current().state.system.appstate;
}

} // namespace engine
