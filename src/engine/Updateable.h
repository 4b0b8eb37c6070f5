#pragma once
// Updateable: an effect that the frame loop updates once a frame; Updateables: their list, in the
// order added. The list owns the effects until the engine is disposed.
#include <memory>
#include <vector>

namespace engine {

class Updateable {
public:
    virtual ~Updateable() = default;
    // delta: the frame's step in seconds; elapsed: seconds since the page clock started.
    virtual void update(double delta, double elapsed) = 0;
};

class Updateables {
public:
    // Appends the effect (no duplicate check).
    static void add(std::shared_ptr<Updateable> effect);
    // Updates every effect in the order added.
    static void update(double delta, double elapsed);
    static const std::vector<std::shared_ptr<Updateable>>& updateables();
};

} // namespace engine
