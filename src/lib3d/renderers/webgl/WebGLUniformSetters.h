#pragma once
// The setters of the uniform tree's leaves, chosen by GL type: one table for plain uniforms, one
// for uniform arrays. Plain setters compare with the leaf's cache and make no GL call when nothing
// changed; array setters upload on every call through scratch arrays kept per length. Sampler
// setters take a unit from the texture manager, point the sampler at it and bind the texture there
// (a fixed empty texture for null). The scratch arrays and the empty textures are made on first use
// and kept for the process; each scratch array is only valid until the next request of its length,
// which the GL call right after its filling always precedes.
#include "gl/native_array/NativeArray.h"
#include "lib3d/math/MathFwd.h"
#include "lib3d/renderers/webgl/WebGLUniforms.h"

#include <cstdint>
#include <memory>

namespace lib3d {

class Texture;

// The plain setter of the active uniform's GL type; kit::StateError
// "getSingularSetter id: <id> name: <name> size: <size> type: <type>  " for a type without one.
UniformSetter getSingularSetter(const UniformId& id, const zgl::ActiveInfo& activeInfo);
// The array setter of the GL type, or null.
UniformSetter getPureArraySetter(const zgl::ActiveInfo& activeInfo);

// `node` when it is a plain leaf of a 4x4 (Matrix4) or 3x3 (Matrix3) matrix, else null.
template <class Matrix>
WebGLUniformsHelper* matrixLeaf(WebGLUniformsHelper* node);
// What setting such a leaf to the matrix does, without wrapping the matrix in a value: the
// renderer's per-draw matrices.
void setMatrix(WebGLUniformsHelper& leaf, zgl::GlContext& gl, const math::Matrix4& m);
void setMatrix(WebGLUniformsHelper& leaf, zgl::GlContext& gl, const math::Matrix3& m);

// The list's numbers as one float array: a list of numbers whole, into a new array; a list of
// vectors, quaternions, planes or matrices as `blocks` blocks of `blockSize` floats, into the
// scratch array of that length. kit::RangeError for a list shorter than `blocks` (an empty list
// among them), kit::TypeError for an element that has no number list or a longer one.
std::shared_ptr<zgl::Float32Array> flatten(const kit::List& list, int64_t blocks,
                                           int64_t blockSize);
// `n` units from the texture manager, in order, in the scratch integer array of length n.
std::shared_ptr<zgl::Int32Array> allocTexUnits(WebGLTextures& textures, int64_t n);

// The textures bound for a null sampler value; version 0, so nothing is ever uploaded for them.
const std::shared_ptr<Texture>& emptyTexture();
const std::shared_ptr<Texture>& emptyArrayTexture();
const std::shared_ptr<Texture>& empty3dTexture();
const std::shared_ptr<Texture>& emptyCubeTexture();

} // namespace lib3d
