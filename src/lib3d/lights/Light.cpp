/*
 * Implements the behaviour shared by the lights and the defaults that set each kind apart. A
 * constructor first lets Light settle the colour, then overwrites type and kind and fills in the
 * optional fields, target and shadow its kind uses. Cloning starts from such a freshly built light
 * and copies the source's values over it, so whatever is not copied keeps the constructor's
 * default.
 */
#include "lib3d/lights/Light.h"

#include "kit/Errors.h"
#include "kit/NumberText.h"
#include "lib3d/math/Color.h"

#include <numbers>

namespace lib3d {

Light::Light(const kit::Value& color) {
    type = "Light";
    setKind(NodeKind::Light);
    // A Color object is tried first and stays shared with the caller, so later changes to it show
    // on this light.
    if (auto c = color.get<Color>()) {
        color_ = std::move(c);
    } else if (color.isInt()) {
        color_ = std::make_shared<Color>(color.asInt());
    } else {
        throw kit::TypeError("Light init color type is not support " + kit::valueText(color) + " ");
    }
}

void Light::setColor(std::shared_ptr<Color> color) {
    if (color) {
        color_ = std::move(color);
    }
}

kit::Value Light::getProperty(const std::string& name) {
    if (name == "color") {
        return kit::Value(color_);
    }
    if (name == "intensity") {
        return kit::Value(intensity);
    }
    return Object3D::getProperty(name);
}

// An integer value is not converted: whatever is not held as a real throws, and the intensity
// stays as it was.
Object3D& Light::setProperty(const std::string& name, const kit::Value& value) {
    if (name == "intensity") {
        if (!value.isDouble()) {
            throw kit::TypeError("Light.setProperty intensity expects a real, got " +
                                 value.typeName());
        }
        intensity = value.asDouble();
        return *this;
    }
    return Object3D::setProperty(name, value);
}

// The kind check comes before any change, so a wrong source leaves this light untouched. The child
// copy is always switched off, whatever the caller passes.
Object3D& Light::copy(const Object3D& source, bool /*recursive*/) {
    const auto* light = as<Light>(&source);
    if (light == nullptr) {
        throw kit::TypeError("Light.copy source type: " + source.type + " is not a light");
    }
    Object3D::copy(source, false);
    // Writes into the existing Color, so everything sharing that colour sees the new value.
    color_->copy(light->color());
    intensity = light->intensity;
    return *this;
}

void Light::dispose() {
    if (shadow) {
        shadow->dispose();
    }
}

namespace {

template <class Kind>
Object3D::Ptr cloneLight(const Kind& source) {
    // The integer makes the constructor create a new Color, so the copy below cannot write into
    // the source's colour.
    auto light = std::make_shared<Kind>(kit::Value(0xFFFFFF));
    light->copy(source, false);
    light->distance = source.distance;
    light->angle = source.angle;
    light->penumbra = source.penumbra;
    light->decay = source.decay;
    light->width = source.width;
    light->height = source.height;
    // Only a target parented to the source is cloned and added. With any other target the clone
    // keeps what its constructor made, and does not point at the source's target.
    if (source.target && source.target->parent() == &source) {
        light->target = source.target->clone(false);
        light->add(light->target);
    }
    return light;
}

} // namespace

Object3D::Ptr AmbientLight::clone(bool) const {
    return cloneLight(*this);
}
Object3D::Ptr DirectionalLight::clone(bool) const {
    return cloneLight(*this);
}
Object3D::Ptr PointLight::clone(bool) const {
    return cloneLight(*this);
}
Object3D::Ptr SpotLight::clone(bool) const {
    return cloneLight(*this);
}

AmbientLight::AmbientLight(const kit::Value& color) : Light(color) {
    type = "AmbientLight";
    setKind(NodeKind::AmbientLight);
}

DirectionalLight::DirectionalLight(const kit::Value& color) : Light(color) {
    type = "DirectionalLight";
    setKind(NodeKind::DirectionalLight);
    // Starts the light one default up vector away from its parent's origin, since a light placed
    // on its target would have no direction. updateMatrix then brings the local matrix in line
    // with the new position.
    position().copy(Object3D::DefaultUp());
    updateMatrix();
    target = std::make_shared<Object3D>();
    shadow = std::make_shared<DirectionalLightShadow>();
}

PointLight::PointLight(const kit::Value& color) : Light(color) {
    type = "PointLight";
    setKind(NodeKind::PointLight);
    decay = 1;
    // No target is set: the point shadow looks along fixed cube directions instead.
    shadow = std::make_shared<PointLightShadow>();
}

SpotLight::SpotLight(const kit::Value& color) : Light(color) {
    type = "SpotLight";
    setKind(NodeKind::SpotLight);
    position().copy(Object3D::DefaultUp());
    updateMatrix();
    target = std::make_shared<Object3D>();
    decay = 1;
    // The spot shadow derives its field of view from this angle and throws when it is empty.
    angle = std::numbers::pi / 3;
    penumbra = 0;
    shadow = std::make_shared<SpotLightShadow>();
}

} // namespace lib3d
