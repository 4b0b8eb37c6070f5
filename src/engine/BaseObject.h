#pragma once
// BaseObject: per-object engine bookkeeping. Here the object's pending timers ("timers" in its
// extra) and the engine's one-shot delays; triggers and highlights join it later.
//
// Every engine delay of an object runs on the context's loop, registers in the object's "timers"
// once and leaves that list when it fires. Nothing cancels them during play (a stale step ends by
// its own tests); the context's dispose() cancels them all. The callback holds the object weakly:
// a pending delay never keeps its object alive, and a freed object's delay does nothing.
#include "kit/EventLoop.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace lib3d {
class Object3D;
}

namespace engine {

class BaseObject {
public:
    using Step = std::function<void(const std::shared_ptr<lib3d::Object3D>&)>;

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
