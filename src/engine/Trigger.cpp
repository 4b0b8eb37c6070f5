/*
 * Dispatches the trigger events and moves a distance trigger's fields between the trigger and its
 * list entry. At each moment the trigger's fields_ points at the one valid record, so adopt() and
 * release() must run whenever an entry is filled, moved or destroyed.
 */
#include "engine/Trigger.h"

#include "kit/Console.h"

#include <utility>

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

// The members are initialised in declaration order, so fields and borrowed still read the trigger
// before owners_ moves it away.
TriggerEntry::TriggerEntry(std::weak_ptr<lib3d::Object3D> object, const lib3d::Object3D* node,
                           std::shared_ptr<DistanceTrigger> trigger)
    : node(node), fields(*trigger->fields_), borrowed(trigger->fields_ != &trigger->own_),
      owners_(std::make_unique<Owners>(Owners{std::move(object), std::move(trigger)})) {
    adopt();
}

TriggerEntry::TriggerEntry(TriggerEntry&& other) noexcept
    : node(other.node), fields(other.fields), borrowed(other.borrowed),
      owners_(std::move(other.owners_)) {
    adopt();
}

TriggerEntry& TriggerEntry::operator=(TriggerEntry&& other) noexcept {
    if (this != &other) {
        // The trigger held so far must get its fields back before they are overwritten.
        release();
        node = other.node;
        fields = other.fields;
        borrowed = other.borrowed;
        owners_ = std::move(other.owners_);
        adopt();
    }
    return *this;
}

void TriggerEntry::adopt() {
    if (owners_ && !borrowed) {
        owners_->trigger->fields_ = &fields;
    }
}

void TriggerEntry::release() {
    // A moved-from entry has no owners_, so its destructor changes nothing.
    if (owners_ && !borrowed) {
        DistanceTrigger& trigger = *owners_->trigger;
        trigger.own_ = fields;
        trigger.fields_ = &trigger.own_;
    }
    owners_.reset();
}

} // namespace engine
