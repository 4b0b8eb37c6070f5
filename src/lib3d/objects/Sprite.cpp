/*
 * Gives each sprite its material and points its geometry at one quad, built on first use. Since
 * that geometry is shared, a change to it shows in every sprite that still uses it.
 */
#include "lib3d/objects/Sprite.h"

#include "gl/native_array/NativeArray.h"
#include "lib3d/core/InterleavedBuffer.h"
#include "lib3d/core/InterleavedBufferAttribute.h"
#include "lib3d/materials/SpriteMaterial.h"

namespace lib3d {

namespace {

std::shared_ptr<BufferGeometry> makeQuad() {
    auto geometry = std::make_shared<BufferGeometry>();
    // Four vertices of (x, y, z, u, v), counter-clockwise from the lower left.
    auto array = zgl::Float32Array::from({-0.5, -0.5, 0, 0, 0, //
                                          0.5,  -0.5, 0, 1, 0, //
                                          0.5,  0.5,  0, 1, 1, //
                                          -0.5, 0.5,  0, 0, 1});
    // Five floats per vertex: vertex 2 starts at float 10, with its position at 10 to 12 and its
    // uv at 13 and 14.
    auto buffer = std::make_shared<InterleavedBuffer>(std::move(array), 5);
    geometry->setIndex(std::vector<double>{0, 1, 2, 0, 2, 3});
    geometry->setAttribute("position", std::make_shared<InterleavedBufferAttribute>(buffer, 3, 0));
    geometry->setAttribute("uv", std::make_shared<InterleavedBufferAttribute>(buffer, 2, 3));
    return geometry;
}

} // namespace

const std::shared_ptr<BufferGeometry>& Sprite::sharedGeometry() {
    // A function-local static is initialised once, even when several threads make their first
    // sprite together.
    static const std::shared_ptr<BufferGeometry> quad = makeQuad();
    return quad;
}

Sprite::Sprite(kit::Value material) {
    type = "Sprite";
    setKind(NodeKind::Sprite);
    geometry = sharedGeometry();
    this->material = material.isAbsent() ? kit::Value(std::make_shared<SpriteMaterial>())
                                         : std::move(material);
}

} // namespace lib3d
