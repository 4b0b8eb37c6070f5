#pragma once
// Operations on uniforms maps that the shader-program layer offers; the shader material's copy uses
// cloneUniforms for its own, independent records.
#include "lib3d/materials/Uniform.h"

namespace lib3d {

// A new map with a new record per name, in the source's order, each with the same keys. Values
// whose run-time type is exactly Color, Matrix3, Matrix4, Vector2, Vector3, Vector4, Quaternion or
// Texture are cloned (a texture clone shares the Source); lists are copied shallowly; every other
// value (numbers, texts, maps, texture kinds such as DataTexture) is shared. A null record is a
// TypeError. The source is not changed.
Uniforms cloneUniforms(const Uniforms& uniforms);

} // namespace lib3d
