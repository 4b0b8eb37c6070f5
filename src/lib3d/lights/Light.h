#pragma once
// Light: a scene node that lights the scene. The renderer collects every light while walking the
// scene and draws the shadow maps of those with castShadow set. A light owns its shadow; its colour
// may be shared with whoever handed it in; its target is a shared node (often one of the scene's).
#include "kit/Value.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/lights/LightShadow.h"

#include <memory>
#include <optional>
#include <string>

namespace lib3d {

class Light : public Object3D {
public:
    static constexpr NodeKind ownKind = NodeKind::Light;
    // `color`: a Color (stored itself, not copied) or an integer 0xRRGGBB (a new Color). Anything
    // else throws kit::TypeError "Light init color type is not support <value> ".
    explicit Light(const kit::Value& color);
    ~Light() override = default;

    double intensity = 1;
    // Range of point and spot lights, also the far plane of their shadow cameras; none by default.
    std::optional<double> distance;
    std::shared_ptr<LightShadow> shadow;
    // Cone half-angle of a spot light in radians.
    std::optional<double> angle;
    std::optional<double> decay;
    // The node that directional and spot lights point at.
    std::shared_ptr<Object3D> target;
    std::optional<double> penumbra;
    // Extents of an area-shaped light; no kind here sets them.
    std::optional<double> width;
    std::optional<double> height;

    Color& color() { return *color_; }
    const Color& color() const { return *color_; }
    const std::shared_ptr<Color>& colorPtr() const { return color_; }
    // Shares the given colour; null is ignored.
    void setColor(std::shared_ptr<Color> color);

    // "color" and "intensity" here, other names by the node's table.
    kit::Value getProperty(const std::string& name) override;
    // "intensity" takes a real (kit::TypeError otherwise); other names go to the node's table.
    Object3D& setProperty(const std::string& name, const kit::Value& value) override;

    // The node's copy without children, then the colour's components and the intensity. Range,
    // cone, decay, target and shadow stay this light's own. `source` must be a light
    // (kit::TypeError otherwise).
    Object3D& copy(const Object3D& source, bool recursive = true) override;

    // Releases the shadow's render targets when there is a shadow.
    void dispose() override;

private:
    std::shared_ptr<Color> color_;
};

// The kinds clone into their own kind: the copy above, then also range, cone and decay, and a
// target that is one of the light's children is cloned with it, so the clone aims the same way.

// Light from everywhere: no position, no shadow.
class AmbientLight : public Light {
public:
    static constexpr NodeKind ownKind = NodeKind::AmbientLight;
    explicit AmbientLight(const kit::Value& color);
    Ptr clone(bool recursive = true) const override;
};

// Parallel light along the line from its position to its target's.
class DirectionalLight : public Light {
public:
    static constexpr NodeKind ownKind = NodeKind::DirectionalLight;
    explicit DirectionalLight(const kit::Value& color);
    Ptr clone(bool recursive = true) const override;
};

// Light from one point in every direction.
class PointLight : public Light {
public:
    static constexpr NodeKind ownKind = NodeKind::PointLight;
    explicit PointLight(const kit::Value& color);
    Ptr clone(bool recursive = true) const override;
};

// A cone of light from its position towards its target.
class SpotLight : public Light {
public:
    static constexpr NodeKind ownKind = NodeKind::SpotLight;
    explicit SpotLight(const kit::Value& color);
    Ptr clone(bool recursive = true) const override;
};

} // namespace lib3d
