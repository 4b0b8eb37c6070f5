#pragma once
// The engine's triggers: event dispatchers kept in an object's extra. A DistanceTrigger ("trigger")
// fires when the camera enters (true) or leaves (false) a box around its object; a TouchTrigger
// ("touchtrigger", shared by an object and all its descendants) fires with the pointer event of a
// tap. Listeners register for "trigger" (and "triggermenu") and run synchronously, in the order
// added. Listener closures capture their objects weakly (a trigger lives in its object's extra).
#include "lib3d/core/EventDispatcher.h"

namespace engine {

// The routine both kinds share.
class Trigger : public lib3d::EventDispatcher {
public:
    // Prints "trigger", then dispatches {"type": "trigger", "action": value}.
    void trigger(const kit::Value& value);
};

class DistanceTrigger : public Trigger {
public:
    DistanceTrigger(double ndist, double edist, double sdist, double wdist, bool ignoreifhidden)
        : ndist(ndist), edist(edist), sdist(sdist), wdist(wdist), ignoreifhidden(ignoreifhidden) {}

    // Reaches of the box from the object's world position: north (+y), east (+x), south, west.
    double ndist;
    double edist;
    double sdist;
    double wdist;
    // The camera was inside at the last test.
    bool inside = false;
    // Not tested while the object itself is hidden.
    bool ignoreifhidden;
};

class TouchTrigger : public Trigger {
public:
    // Prints "triggermenu kestovan", then dispatches {"type": "triggermenu", "action": command}.
    void triggermenu(const kit::Value& command);
};

} // namespace engine
