#pragma once
// A small patch of gently moving water: one shared 1 x 1 plane of 6 x 6 vertices, each bobbing on
// a sine wave of its own small amplitude and phase, under a shiny, slightly see-through material.
// Every mesh made by createWater draws the one plane, so all of them move in step.
#include "engine/Updateable.h"

#include <memory>
#include <vector>

namespace lib3d {
class Material;
class Mesh;
} // namespace lib3d

namespace effects {

class WaterSimple : public engine::Updateable {
public:
    // Makes the shared plane and its vertex waves anew (the random generator of the engine). Meshes
    // made earlier keep the old plane, which then stands still.
    static void initVertexData();

    // A new mesh of the shared plane with a material of its own. kit::StateError before
    // initVertexData.
    std::shared_ptr<lib3d::Mesh> createWater() const;

    // Sets each vertex's height for `elapsed` seconds (delta is ignored): the shape depends on
    // elapsed alone. Nothing before initVertexData.
    void update(double delta, double elapsed) override;

    // Frees the materials this water made; the shared plane goes with the effects state.
    void dispose();

private:
    mutable std::vector<std::weak_ptr<lib3d::Material>> materials_;
};

} // namespace effects
