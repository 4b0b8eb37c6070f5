#pragma once
// The root of a drawn tree: a node of type "Scene" with optional fog and clear colour. `autoUpdate`
// (true) lets the renderer update world matrices from it before drawing.
#include "lib3d/core/Object3D.h"
#include "lib3d/scenes/Fog.h"

#include <memory>

namespace lib3d {

class Scene : public Object3D {
public:
    static constexpr NodeKind ownKind = NodeKind::Scene;
    std::shared_ptr<Fog> fog;
    // Clear colour; may be shared with a fog's colour.
    std::shared_ptr<Color> background;

    Scene();
};

} // namespace lib3d
