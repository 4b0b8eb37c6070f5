#pragma once
// Line: a node that draws its geometry's vertices as a connected line strip; LineSegments draws
// separate pairs and LineLoop closes the strip. Geometry and material are shared like a mesh's.
#include "kit/Value.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/Object3D.h"

#include <memory>

namespace lib3d {

class Line : public Object3D {
public:
    static constexpr NodeKind ownKind = NodeKind::Line;
    // A null geometry becomes a new empty one, a null material a new LineBasicMaterial.
    explicit Line(std::shared_ptr<BufferGeometry> geometry = nullptr, kit::Value material = {});

    // As a mesh's: weights and dictionary from the first entry of the geometry's morph attributes.
    virtual void updateMorphTargets();

    // The node's copy with clones of all children (whatever `recursive` says), then the source's
    // geometry and material themselves. Morph fields are not copied. `source` must be a line
    // (kit::TypeError otherwise).
    Object3D& copy(const Object3D& source, bool recursive = true) override;
    // A new line of this node's kind (strip, segments or loop) over the same geometry and
    // material, with clones of all children.
    Ptr clone(bool recursive = true) const override;

    void raycast(Raycaster& raycaster, std::vector<Intersection>& intersects) override;
};

// Separate segments between vertex pairs (0, 1), (2, 3), ...
class LineSegments : public Line {
public:
    static constexpr NodeKind ownKind = NodeKind::LineSegments;
    explicit LineSegments(std::shared_ptr<BufferGeometry> geometry = nullptr,
                          kit::Value material = {});
    Ptr clone(bool recursive = true) const override;
};

// A strip closed from the last vertex back to the first.
class LineLoop : public Line {
public:
    static constexpr NodeKind ownKind = NodeKind::LineLoop;
    explicit LineLoop(std::shared_ptr<BufferGeometry> geometry = nullptr, kit::Value material = {});
    Ptr clone(bool recursive = true) const override;
};

} // namespace lib3d
