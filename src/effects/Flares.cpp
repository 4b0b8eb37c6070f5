/*
 * Builds a cluster of additive sprites from a table of glows and frees it again. The coroutine
 * loads two images, one for cores and one for halos, then turns each table row into a sprite whose
 * own material points to one of the two textures. Only the group holds the result, so disposal
 * finds materials and textures by walking its children.
 */
#include "effects/Flares.h"

#include "lib3d/core/Constants.h"
#include "lib3d/loaders/TextureLoader.h"
#include "lib3d/materials/SpriteMaterial.h"
#include "lib3d/objects/Group.h"
#include "lib3d/objects/Sprite.h"
#include "lib3d/textures/Texture.h"

#include <set>
#include <string>

namespace effects {

namespace {

struct Glow {
    char key; // 'a', 'b' white core and halo; 'A', 'B' red ones
    double size;
    double x, y, z;
};

// Size s makes a sprite of 128 s across; positions are 0.02 times these triples.
constexpr Glow glows[] = {
        {'a', 0.06, 47, 38, 120},   {'a', 0.06, 40, 38, 120},   {'a', 0.06, 32, 38, 122},
        {'b', 0.15, 47, 38, 120},   {'b', 0.15, 40, 38, 120},   {'b', 0.15, 32, 38, 122},
        {'a', 0.06, -47, 38, 120},  {'a', 0.06, -40, 38, 120},  {'a', 0.06, -32, 38, 122},
        {'b', 0.15, -47, 38, 120},  {'b', 0.15, -40, 38, 120},  {'b', 0.15, -32, 38, 122},
        {'A', 0.06, 22, 50, -123},  {'A', 0.06, 32, 49, -123},  {'B', 0.15, 22, 50, -123},
        {'B', 0.15, 32, 49, -123},  {'A', 0.06, -22, 50, -123}, {'A', 0.06, -32, 49, -123},
        {'B', 0.15, -22, 50, -123}, {'B', 0.15, -32, 49, -123},
};

} // namespace

kit::Future<Flares::Obj> Flares::createFlares() {
    // Both images are awaited before the group exists, so a failed load leaves no half-built group
    // behind.
    lib3d::loaders::TextureLoader loader;
    std::shared_ptr<lib3d::Texture> core =
            co_await loader.loadAsync("assets/models/ark/lensflare2.jpg");
    std::shared_ptr<lib3d::Texture> halo =
            co_await loader.loadAsync("assets/models/ark/lensflare0.png");
    auto parameters = [&](char key) {
        // The letter's case picks the colour and the letter itself the image: 'B' gives the halo
        // in red.
        const bool white = key == 'a' || key == 'b';
        const bool isCore = key == 'a' || key == 'A';
        return kit::Map{{"map", kit::Value(isCore ? core : halo)},
                        {"color", white ? 0xFFFFFF : 0xFF0000},
                        {"blending", lib3d::AdditiveBlending}};
    };
    auto group = std::make_shared<lib3d::Group>();
    for (const Glow& glow : glows) {
        auto material = std::make_shared<lib3d::SpriteMaterial>();
        material->setValues(parameters(glow.key));
        auto sprite = std::make_shared<lib3d::Sprite>(kit::Value(material));
        // A core of size 0.06 becomes 7.68 units across and a halo of 0.15 becomes 19.2, while x =
        // 47 lands at 0.94.
        sprite->scale().set(128 * glow.size, 128 * glow.size, glow.size);
        sprite->position().set(0.02 * glow.x, 0.02 * glow.y, 0.02 * glow.z);
        group->add(sprite);
    }
    co_return group;
}

void Flares::dispose(const Obj& group) {
    if (!group) {
        return;
    }
    // Many materials share a texture, so the set lets only the first one met dispose it.
    std::set<lib3d::Texture*> freed;
    for (const auto& child : group->children()) {
        auto material = child->material.get<lib3d::Material>();
        if (!material) {
            continue;
        }
        if (material->map && freed.insert(material->map.get()).second) {
            material->map->dispose();
        }
        material->dispose();
    }
}

} // namespace effects
