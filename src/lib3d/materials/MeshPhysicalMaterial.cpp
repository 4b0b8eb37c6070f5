/*
 * Layers the physical defaults over the standard material and copies from one physical material to
 * another. Construction runs standard defaults, parameters, physical defaults, then parameters
 * again. Reflectivity and ior are two views of one stored number, so copy carries only ior. A
 * clone is a default material with copy run on it, so a field that copy leaves out would show its
 * default in every clone.
 */
#include "lib3d/materials/MeshPhysicalMaterial.h"

#include "kit/Errors.h"
#include "lib3d/math/MathUtils.h"

namespace lib3d {

// The kind's own type text is in place from the first pass on, so that an error of that pass names
// it.
MeshPhysicalMaterial::MeshPhysicalMaterial(const kit::Map& parameters)
    : MeshStandardMaterial(MaterialKind::MeshPhysical, "MeshPhysicalMaterial", parameters) {
    defines = kit::Map{{"STANDARD", ""}, {"PHYSICAL", ""}};
    clearcoatRoughness = 0;
    clearcoatNormalScale = std::make_shared<math::Vector2>(1, 1);
    thickness = 0;
    attenuationColor = std::make_shared<math::Color>(1.0, 1.0, 1.0);
    attenuationDistance = 0;
    specularIntensity = 1;
    specularColor = std::make_shared<math::Color>(1.0, 1.0, 1.0);
    ior = 1.5;
    // With an ior of 2 in the parameters, the standard constructor's pass stores 2, the defaults
    // above put back 1.5, and this pass stores 2 again.
    setValues(parameters);
}

// An ior of 1.5 gives 2.5 * 0.5 / 2.5 = 0.5, and the setter turns 0.5 back into 1.2 / 0.8 = 1.5.
// Above an ior of about 2.33 the clamp holds the result at 1, so writing that back lowers ior.
std::optional<double> MeshPhysicalMaterial::reflectivity() const {
    if (!ior) {
        return std::nullopt;
    }
    return math::MathUtils::clamp(2.5 * (*ior - 1) / (*ior + 1), 0, 1);
}

void MeshPhysicalMaterial::setReflectivity(std::optional<double> value) {
    if (!value) {
        throw kit::notSubtypeError("Null", "num");
    }
    ior = (1 + 0.4 * *value) / (1 - 0.4 * *value);
}

Material& MeshPhysicalMaterial::copy(const Material& source) {
    const auto* physical = as<MeshPhysicalMaterial>(&source);
    if (!physical) {
        throw kit::notSubtypeError(source.type, "MeshPhysicalMaterial");
    }
    MeshStandardMaterial::copy(source);
    // The standard copy has just set the defines to STANDARD alone, so this must come after it.
    defines = kit::Map{{"STANDARD", ""}, {"PHYSICAL", ""}};
    setClearcoat(physical->clearcoat());
    clearcoatRoughness = physical->clearcoatRoughness;
    detail::copyInto(clearcoatNormalScale, physical->clearcoatNormalScale);
    ior = physical->ior;
    sheen = physical->sheen;
    // An existing sheen colour is written in place, so whoever holds it sees the new values; if
    // the source has none, the receiver lets go of its own.
    if (physical->sheenColor) {
        if (!sheenColor) {
            sheenColor = std::make_shared<math::Color>(0.0, 0.0, 0.0);
        }
        sheenColor->copy(*physical->sheenColor);
    } else {
        sheenColor.reset();
    }
    sheenRoughness = physical->sheenRoughness;
    setTransmission(physical->transmission());
    thickness = physical->thickness;
    detail::copyInto(attenuationColor, physical->attenuationColor);
    attenuationDistance = physical->attenuationDistance;
    specularIntensity = physical->specularIntensity;
    detail::copyInto(specularColor, physical->specularColor);
    // The kind's own maps, shared like the standard ones: a copy without them loses the look.
    clearcoatMap = physical->clearcoatMap;
    clearcoatRoughnessMap = physical->clearcoatRoughnessMap;
    clearcoatNormalMap = physical->clearcoatNormalMap;
    sheenColorMap = physical->sheenColorMap;
    sheenRoughnessMap = physical->sheenRoughnessMap;
    transmissionMap = physical->transmissionMap;
    thicknessMap = physical->thicknessMap;
    specularIntensityMap = physical->specularIntensityMap;
    specularColorMap = physical->specularColorMap;
    return *this;
}

std::shared_ptr<Material> MeshPhysicalMaterial::clone() const {
    auto material = std::make_shared<MeshPhysicalMaterial>();
    material->copy(*this);
    return material;
}

} // namespace lib3d
