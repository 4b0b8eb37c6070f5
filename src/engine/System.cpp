/*
 * Forwards to the current World: its clock gives the time, and the returned references point into
 * its state.
 */
#include "engine/System.h"

#include "engine/World.h"

namespace engine {

int64_t System::currentMilliseconds() {
    return World::current().clock()->wallMs();
}

bool& System::running() {
    return World::current().state.system.running;
}

std::string& System::appstate() {
    return World::current().state.system.appstate;
}

} // namespace engine
