/*
 * Lets page steps and world handlers reach the page only while it lives. The callbacks keep `this`
 * beside a weak copy of `alive` and test that copy first, because the context itself may be gone
 * when they run; `disposed` and `mounted` are read only after that.
 */
#include "app/page/PageContext.h"

#include "app/ui/Ui.h"
#include "engine/BaseObject.h"
#include "engine/Input.h"
#include "engine/World.h"

namespace app::page {

std::shared_ptr<engine::ListenableKey> surfaceKey() {
    static const std::shared_ptr<engine::ListenableKey> key =
            std::make_shared<engine::ListenableKey>();
    return key;
}

void PageContext::rebuild() const {
    ui.requestFrame();
}

void PageContext::later(double seconds, std::function<void()> step) const {
    engine::World::current().runAfter(engine::delayMilliseconds(seconds),
                                      [this, alive = alive, step = std::move(step)] {
                                          if (!alive.expired() && !flags.disposed) {
                                              step();
                                          }
                                      });
}

PageLink PageContext::link() const {
    return {.mounted = [this,
                        alive = alive] { return !alive.expired() && !flags.disposed && mounted(); },
            .rebuild =
                    [this, alive = alive](const std::function<void()>& change) {
                        // Only the page's life is tested here; a handler that also needs the page
                        // mounted asks `mounted` first.
                        if (alive.expired()) {
                            return;
                        }
                        change();
                        ui.requestFrame();
                    }};
}

} // namespace app::page
