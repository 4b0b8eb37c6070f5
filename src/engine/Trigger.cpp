#include "engine/Trigger.h"

#include "kit/Console.h"

namespace engine {

void Trigger::trigger(const kit::Value& value) {
    kit::console::log("trigger");
    lib3d::Event event("trigger", value);
    dispatchEvent(event);
}

void TouchTrigger::triggermenu(const kit::Value& command) {
    kit::console::log("triggermenu kestovan");
    lib3d::Event event("triggermenu", command);
    dispatchEvent(event);
}

} // namespace engine
