/*
 * Keeps a cloud of drifting puffs going without creating or destroying any after the start.
 * Creation loads one sprite, clones it twenty times and scatters the clones; each update moves
 * every node, grows it below the ceiling, shrinks it above and sends it back to the spawn cube
 * once it is small. A node's up direction holds its velocity, so it must not be used for
 * orientation.
 */
#include "effects/Smoke.h"

#include "engine/Sprite.h"
#include "engine/World.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/materials/Material.h"
#include "lib3d/objects/Group.h"
#include "lib3d/textures/Texture.h"

#include <algorithm>

namespace effects {

namespace {

double random() {
    return engine::World::current().random();
}

// A point of the spawn cube.
double spawn() {
    return random() * 500 - 250;
}

double sideways() {
    return 1.5 * (random() - 0.5);
}

} // namespace

Smoke::Smoke() : group(std::make_shared<lib3d::Group>()) {}

kit::Future<Smoke::Obj> Smoke::createSmoke() {
    Obj cloud = co_await engine::Sprite::loadSprite("assets/textures/smoke/clouds64.png", 2000,
                                                    2000, {.ambient = false});
    group = std::make_shared<lib3d::Group>();
    for (int i = 0; i < 20; ++i) {
        Obj node = engine::Sprite::cloneSprite(cloud);
        // Named locals fix the order of the random draws; C++ leaves the evaluation order of
        // function arguments open.
        const double x = spawn();
        const double y = spawn();
        const double z = spawn();
        node->position().set(x, y, z);
        // Radians, as the library reads it.
        node->rotation().setZ(random() * 360);
        const double vx = sideways();
        // For draws from 0 to 1 the upward speed starts between 0.6 and 6.6; a respawn in update
        // uses 0.1 to 6.1.
        const double vy = 6 * (random() + 0.1);
        const double vz = sideways();
        node->upDirection().set(vx, vy, vz);
        group->add(node);
    }
    co_return group;
}

void Smoke::update(double delta, double /*elapsed*/) {
    if (!group || !group->visible) {
        return;
    }
    const double step = kRate * delta;
    for (const auto& node : group->children()) {
        auto& position = node->position();
        auto& velocity = node->upDirection();
        auto& scale = node->scale();
        position.add(velocity);
        if (position.y > kCeiling) {
            if (scale.x < kScaleFloor) {
                // The scale is left small here, so the puff reappears at that size and grows back
                // below the ceiling.
                const double vx = sideways();
                const double vy = 6 * random() + 0.1;
                const double vz = sideways();
                velocity.set(vx, vy, vz);
                position.x = spawn();
                position.z = spawn();
                position.y = spawn();
            } else {
                scale.set(std::max(scale.x - step, 0.0), std::max(scale.y - step, 0.0),
                          std::max(scale.z - step, 0.0));
                velocity.y *= 1 + step;
            }
        } else if (scale.x < 1) {
            scale.set(std::min(scale.x + step, 1.0), std::min(scale.y + step, 1.0),
                      std::min(scale.z + step, 1.0));
        }
    }
}

void Smoke::dispose() {
    if (!group || group->children().empty()) {
        return;
    }
    // Every node's sprite shares one material and its texture.
    const auto& first = group->children().front();
    // A node is a wrapper whose first child carries the material, so a node without children has
    // nothing to free.
    if (first->children().empty()) {
        return;
    }
    if (auto material = first->children().front()->material.get<lib3d::Material>()) {
        if (material->map) {
            material->map->dispose();
        }
        material->dispose();
    }
}

} // namespace effects
