/*
 * Moves a shared water plane by rewriting its vertex heights from stored waves. initVertexData
 * fills the geometry and the wave records in the effects state and has to run first: createWater
 * throws without the geometry, while update just returns. Because that state is shared, one update
 * moves the meshes of every instance that draw the current plane. An instance itself keeps only
 * weak references to its materials, for dispose.
 */
#include "effects/WaterSimple.h"

#include "effects/EffectsState.h"
#include "engine/World.h"
#include "kit/Errors.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/geometries/PlaneGeometry.h"
#include "lib3d/materials/MeshStandardMaterial.h"
#include "lib3d/math/Color.h"
#include "lib3d/objects/Mesh.h"

#include <cmath>
#include <numbers>

namespace effects {

void WaterSimple::initVertexData() {
    auto& s = Effects::state();
    auto plane = std::make_shared<lib3d::PlaneGeometry>(1, 1, 5, 5);
    // The plane is built upright, so a quarter turn lays it flat and makes y the height that
    // update rewrites.
    plane->rotateX(-std::numbers::pi / 2);
    const auto position = plane->getAttribute("position");
    auto& world = engine::World::current();
    std::vector<WaveVertex> waves;
    waves.reserve(static_cast<size_t>(position->count()));
    for (int64_t i = 0; i < position->count(); ++i) {
        WaveVertex w;
        w.initH = position->getY(i).value_or(0);
        // A draw of 0 gives an amplitude of 0.01 and a draw of 0.75 gives -0.005, which turns the
        // wave upside down.
        w.amplitude = 2 * (0.5 - world.random()) / 100;
        w.phase = 0 + world.random() * std::numbers::pi;
        waves.push_back(w);
    }
    s.waterGeometry = std::move(plane);
    s.waterVertData = std::move(waves);
}

std::shared_ptr<lib3d::Mesh> WaterSimple::createWater() const {
    const auto& geometry = Effects::state().waterGeometry;
    if (!geometry) {
        throw kit::StateError("WaterSimple.createWater: the water's vertex data is not made yet");
    }
    auto material = std::make_shared<lib3d::MeshStandardMaterial>(kit::Map{});
    material->emissive->setHex(0x2E3F50);
    material->metalness = 1.0;
    material->roughness = 0.5;
    material->opacity = 0.9;
    material->transparent = true;
    materials_.push_back(material);
    return std::make_shared<lib3d::Mesh>(geometry, kit::Value(material));
}

void WaterSimple::update(double /*delta*/, double elapsed) {
    auto& s = Effects::state();
    if (!s.waterGeometry) {
        return;
    }
    const auto position = s.waterGeometry->getAttribute("position");
    // The smaller count keeps the loop inside both the attribute and the wave records.
    const auto count =
            std::min<int64_t>(position->count(), static_cast<int64_t>(s.waterVertData.size()));
    for (int64_t i = 0; i < count; ++i) {
        const WaveVertex& w = s.waterVertData[static_cast<size_t>(i)];
        position->setY(i, w.initH + std::sin(elapsed + w.phase) * w.amplitude);
    }
    position->needsUpdate();
    // Lighting depends on the normals, so they are derived again from the moved vertices.
    s.waterGeometry->computeVertexNormals();
}

void WaterSimple::dispose() {
    for (const auto& weak : materials_) {
        if (auto material = weak.lock()) {
            material->dispose();
        }
    }
    materials_.clear();
}

} // namespace effects
