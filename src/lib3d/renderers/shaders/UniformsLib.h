#pragma once
// The uniform groups of the built-in shaders: one uniforms map per feature (common material values,
// each kind of texture map, fog, lights, points, sprites), whose names are the contract with the
// GLSL chunks. Built on first use and kept for the process; the groups are templates that nobody
// writes into: programs and effects take copies (cloneUniforms, mergeUniforms).
#include "kit/OrderedMap.h"
#include "lib3d/materials/Uniform.h"

#include <string>

namespace lib3d {

// Group name to group, in the order "common", "specularmap", "envmap", "aomap", "lightmap",
// "emissivemap", "bumpmap", "normalmap", "displacementmap", "roughnessmap", "metalnessmap",
// "gradientmap", "fog", "lights", "points", "sprite".
using UniformGroups = kit::OrderedMap<std::string, Uniforms>;

const UniformGroups& UniformsLib();

} // namespace lib3d
