#pragma once
// Operations on uniforms maps: the shader material's copy, the built-in programs' templates and the
// effects that bring their own shaders make their maps with them.
#include "lib3d/materials/Uniform.h"

#include <vector>

namespace lib3d {

// A new map with a new record per name, in the source's order, each with the same keys. Values
// whose run-time type is exactly Color, Matrix3, Matrix4, Vector2, Vector3, Vector4, Quaternion or
// Texture are cloned (a texture clone shares the Source); lists (shared ones too) are copied
// shallowly; every other value (numbers, texts, maps, texture kinds such as DataTexture) is shared.
// A null record is a TypeError. The source is not changed.
Uniforms cloneUniforms(const Uniforms& uniforms);

// One new map from clones of the given maps, in order: a name that comes again takes the later
// record and keeps the place of its first appearance.
Uniforms mergeUniforms(const std::vector<Uniforms>& uniforms);

} // namespace lib3d
