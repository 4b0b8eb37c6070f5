#pragma once
// Sprite: a quad that always faces the camera. Every sprite draws the one shared quad geometry,
// made by the first sprite and kept for the life of the process; only the material, `center` and
// the node's matrices differ between sprites. It has no copy or clone of its own: a clone is a
// plain Object3D.
#include "kit/Value.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/Object3D.h"

#include <memory>

namespace lib3d {

class Sprite : public Object3D {
public:
    static constexpr NodeKind ownKind = NodeKind::Sprite;
    // An absent material becomes a new SpriteMaterial.
    explicit Sprite(kit::Value material = {});

    // The point of the quad, in units of its size from its lower left corner, that sits at the
    // sprite's position; (0.5, 0.5) centres the quad.
    Vector2 center{0.5, 0.5};

    void raycast(Raycaster& raycaster, std::vector<Intersection>& intersects) override;

    // The quad every sprite shares: four interleaved (x, y, z, u, v) vertices and two triangles.
    static const std::shared_ptr<BufferGeometry>& sharedGeometry();
};

} // namespace lib3d
