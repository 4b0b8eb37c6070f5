#pragma once
// BaseObject: per-object engine bookkeeping: the object's pending timers ("timers" in its extra)
// and the engine's one-shot delays; distance triggers (tested once a frame by update), touch
// triggers (tested on a pointer release by touchup) and highlight copies.
//
// Registries hold objects weakly: an object that all its owners drop leaves them at the next walk.
// The per-frame walk of the distance triggers runs from the last entry to the first and reads the
// list afresh at each step, so a handler may disable, re-enable or add triggers. It watches the
// nodes it holds (the scene nodes' death notice), so it tests the entries' weak pointers only after
// one of those nodes has died; while a trigger is tested its fields live in its entry.
//
// Every engine delay of an object runs on the context's loop, registers in the object's "timers"
// once and leaves that list when it fires. Nothing cancels them during play (a stale step ends by
// its own tests); the context's dispose() cancels them all. The callback holds the object weakly:
// a pending delay never keeps its object alive, and a freed object's delay does nothing.
#include "kit/EventLoop.h"
#include "kit/Value.h"
#include "lib3d/math/MathFwd.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace lib3d {
class Object3D;
} // namespace lib3d

namespace engine {

struct WebPointerEvent;

// Either `dist` (all four reaches) or all four of `ndist`, `edist`, `sdist`, `wdist`, integers or
// reals (printed in the caller's form).
struct DistanceTriggerOptions {
    kit::Value dist{};
    kit::Value ndist{};
    kit::Value edist{};
    kit::Value sdist{};
    kit::Value wdist{};
    bool ignoreifhidden = true;
};

class BaseObject {
public:
    using Obj = std::shared_ptr<lib3d::Object3D>;
    using Step = std::function<void(const std::shared_ptr<lib3d::Object3D>&)>;

    // --- distance triggers ---
    // Gives the object a DistanceTrigger under "trigger" and enters it in the tested list, or, for
    // an object already there, sets the reaches and ignoreifhidden of its trigger (keeping inside
    // and the listeners). kit::ArgumentError without dist or all four reaches.
    static void setDistanceTrigger(const Obj& obj, const DistanceTriggerOptions& options);
    // Takes the object out of the tested list; its trigger stays.
    static void disableDistanceTrigger(const Obj& obj);
    // Puts the object back when it is not there and has a "trigger".
    static void reenableDistanceTrigger(const Obj& obj);
    // Once a frame: tests every enabled trigger against the camera, firing those whose side
    // changed. kit::StateError before Camera.init.
    static void update();
    static bool inTriggers(const lib3d::Object3D& obj);

    // --- touch triggers ---
    // One new TouchTrigger under "touchtrigger" on the object and every descendant.
    static void setTouchTrigger(const Obj& obj);
    static void disableTouchTrigger(const Obj& obj);
    // The tap test of a pointer release: false for a press not longer than touchthreshold or a
    // view without area; otherwise fires each distinct touch trigger hit (nearest first), first one
    // pixel up and left of the pointer, then at the pointer when nothing fired. A hit whose object
    // or an ancestor is hidden is skipped. Returns whether any fired.
    static bool touchup(int64_t starttime, const WebPointerEvent& event, const Obj& scene,
                        double width, double height);
    static double& touchthreshold();

    // --- highlights ---
    // Builds the object's hidden highlight copy (back faces in the colour at the opacity; a frame
    // of four strips for a plane) under "select", scaled 1.05, and adds it to the scene.
    static void setHighlight(const Obj& obj, const Obj& scene, const lib3d::math::Color& color,
                             double opacity);
    // Shows the copy where the object stands (sharing its position vector) at the opacity and the
    // scale factor.
    static void highlight(const Obj& obj, double opacity, double scale);
    static void setHighLightOpacity(const Obj& obj, double opacity);
    static void setHighLightScale(const Obj& obj, double scale);
    // Restores "deselectscale" and "deselectopacity" when they are set.
    static void deselectHighLight(const Obj& obj);
    static void deselectHighLights();

    // Keeps the timer in the object's extra "timers" list (made on first use), once.
    static void addTimer(const std::shared_ptr<lib3d::Object3D>& obj,
                         const std::shared_ptr<kit::TimerHandle>& timer);
    // Takes the timer out of the object's "timers" list when it is there.
    static void removeTimer(lib3d::Object3D& obj, const kit::TimerHandle* timer);
    // Runs step(obj) after `seconds` (a checked conversion, see delayMilliseconds), registered in
    // the object's "timers" until it fires. Returns the timer.
    static std::shared_ptr<kit::TimerHandle> runLater(const std::shared_ptr<lib3d::Object3D>& obj,
                                                      double seconds, Step step);
};

// Milliseconds of a delay given in seconds: clamped to [0, 2^31 - 1], NaN as 0, rounded to the
// nearest millisecond.
int64_t delayMilliseconds(double seconds);

} // namespace engine
