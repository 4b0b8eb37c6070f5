/*
 * Frees what a scene graph holds on the GPU by walking it from a root and calling dispose on
 * everything that can own GPU data. The walk first gathers shared pointers to the nodes, then
 * handles each node in turn: itself, its geometry, its materials and its skeleton. A material
 * passes its textures on before it is disposed itself. Nothing records what has been released, so
 * a texture or material shared by several nodes gets a dispose call for each use.
 */
#include "app/page/GpuResources.h"

#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/materials/Material.h"
#include "lib3d/materials/Uniform.h"
#include "lib3d/objects/Skeleton.h"
#include "lib3d/objects/SkinnedMesh.h"
#include "lib3d/textures/Texture.h"

#include <array>
#include <memory>
#include <vector>

namespace app {

namespace {

using TextureSlot = std::shared_ptr<lib3d::Texture> lib3d::Material::*;

// Pointers to members let one loop visit these slots, so a texture slot that is a plain Material
// field must be listed here to be released. The specular and environment maps are reached by calls
// and cannot be in the table; releaseMaterial handles them by name.
constexpr std::array<TextureSlot, 20> kTextureSlots = {&lib3d::Material::matcap,
                                                       &lib3d::Material::clearcoatMap,
                                                       &lib3d::Material::clearcoatRoughnessMap,
                                                       &lib3d::Material::clearcoatNormalMap,
                                                       &lib3d::Material::displacementMap,
                                                       &lib3d::Material::roughnessMap,
                                                       &lib3d::Material::metalnessMap,
                                                       &lib3d::Material::specularIntensityMap,
                                                       &lib3d::Material::specularColorMap,
                                                       &lib3d::Material::sheenColorMap,
                                                       &lib3d::Material::sheenRoughnessMap,
                                                       &lib3d::Material::transmissionMap,
                                                       &lib3d::Material::thicknessMap,
                                                       &lib3d::Material::map,
                                                       &lib3d::Material::lightMap,
                                                       &lib3d::Material::aoMap,
                                                       &lib3d::Material::alphaMap,
                                                       &lib3d::Material::normalMap,
                                                       &lib3d::Material::bumpMap,
                                                       &lib3d::Material::emissiveMap};

// A null pointer is normal here, since a material rarely fills all its slots; the test lets
// callers pass any slot unchecked.
void releaseTexture(const std::shared_ptr<lib3d::Texture>& texture) {
    if (texture) {
        texture->dispose();
    }
}

void releaseMaterial(lib3d::Material& material) {
    for (TextureSlot slot : kTextureSlots) {
        releaseTexture(material.*slot);
    }
    releaseTexture(material.specularMap());
    releaseTexture(material.envMap());
    // Uniform values may be numbers or colours as well as textures, so only those holding an
    // object are asked for a texture.
    for (const auto& [name, uniform] : material.uniforms) {
        if (uniform && uniform->value.isObject()) {
            releaseTexture(uniform->value.get<lib3d::Texture>());
        }
    }
    material.dispose();
}

} // namespace

void releaseGpuResources(lib3d::Object3D& root) {
    // Collected first: a node's own dispose may take children out of the tree.
    std::vector<std::shared_ptr<lib3d::Object3D>> nodes;
    // Every node must already be owned by a shared_ptr, or shared_from_this throws. The pointers
    // keep each node alive through the second loop even if a dispose detaches it from its parent.
    root.traverse([&nodes](lib3d::Object3D& node) {
        nodes.push_back(std::static_pointer_cast<lib3d::Object3D>(node.shared_from_this()));
    });
    for (const auto& node : nodes) {
        // A node's own resources first (a light's shadow, an effect's render targets).
        node->dispose();
        if (node->geometry) {
            node->geometry->dispose();
        }
        // The material is either one object or a list of them; a node with neither, such as a
        // plain group, skips both branches.
        if (node->material.isObject()) {
            if (auto material = node->material.get<lib3d::Material>()) {
                releaseMaterial(*material);
            }
        } else if (node->material.isList()) {
            for (const kit::Value& entry : node->material.asList()) {
                if (entry.isObject()) {
                    if (auto material = entry.get<lib3d::Material>()) {
                        releaseMaterial(*material);
                    }
                }
            }
        }
        // The result is null for a node without a skeleton.
        if (lib3d::Skeleton* skeleton = lib3d::SkinnedMesh::skeletonOf(*node)) {
            skeleton->dispose();
        }
    }
}

} // namespace app
