#include "engine/Updateable.h"

#include "engine/World.h"

namespace engine {

void Updateables::add(std::shared_ptr<Updateable> effect) {
    World::current().state.updateables.updateables.push_back(std::move(effect));
}

void Updateables::update(double delta, double elapsed) {
    // By index, read afresh: an effect that adds another must not invalidate the walk.
    const auto& list = World::current().state.updateables.updateables;
    for (size_t i = 0; i < list.size(); ++i) {
        if (auto effect = list[i]) {
            effect->update(delta, elapsed);
        }
    }
}

const std::vector<std::shared_ptr<Updateable>>& Updateables::updateables() {
    return World::current().state.updateables.updateables;
}

} // namespace engine
