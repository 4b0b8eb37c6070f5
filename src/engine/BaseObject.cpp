#include "engine/BaseObject.h"

#include "engine/World.h"
#include "kit/Checked.h"
#include "lib3d/core/Object3D.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr const char* TimersKey = "timers";
} // namespace

int64_t delayMilliseconds(double seconds) {
    const double ms = seconds * 1000;
    if (std::isnan(ms)) {
        return 0;
    }
    return kit::roundToInt(std::clamp(ms, 0.0, 2147483647.0));
}

void BaseObject::addTimer(const std::shared_ptr<lib3d::Object3D>& obj,
                          const std::shared_ptr<kit::TimerHandle>& timer) {
    if (!obj || !timer) {
        return;
    }
    kit::Value* slot = obj->extra.find(TimersKey);
    if (slot == nullptr || !slot->isList()) {
        slot = &obj->extra.set(TimersKey, kit::List{});
    }
    kit::List& timers = slot->asList();
    for (const auto& held : timers) {
        if (held.identity() == timer.get()) {
            return;
        }
    }
    timers.emplace_back(timer);
}

void BaseObject::removeTimer(lib3d::Object3D& obj, const kit::TimerHandle* timer) {
    kit::Value* slot = obj.extra.find(TimersKey);
    if (slot == nullptr || !slot->isList()) {
        return;
    }
    kit::List& timers = slot->asList();
    auto it = std::find_if(timers.begin(), timers.end(),
                           [timer](const kit::Value& v) { return v.identity() == timer; });
    if (it != timers.end()) {
        timers.erase(it);
    }
}

std::shared_ptr<kit::TimerHandle> BaseObject::runLater(const std::shared_ptr<lib3d::Object3D>& obj,
                                                       double seconds, Step step) {
    auto holder = std::make_shared<kit::TimerHandle>();
    std::weak_ptr<lib3d::Object3D> weakObj = obj;
    std::weak_ptr<kit::TimerHandle> weakHolder = holder;
    *holder = World::current().runAfter(delayMilliseconds(seconds),
                                        [weakObj, weakHolder, step = std::move(step)] {
                                            auto target = weakObj.lock();
                                            if (!target) {
                                                return;
                                            }
                                            if (auto self = weakHolder.lock()) {
                                                BaseObject::removeTimer(*target, self.get());
                                            }
                                            step(target);
                                        });
    addTimer(obj, holder);
    return holder;
}

} // namespace engine
