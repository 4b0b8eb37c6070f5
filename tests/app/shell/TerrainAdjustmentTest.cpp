// The terrain's materials after loading: every single material loses its alpha map, shininess and
// glow, and only the ground ("surface") meshes draw a second time with the detail material.
#include "app/ZarvanePage.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/materials/MeshPhongMaterial.h"
#include "lib3d/objects/Group.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/textures/Texture.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// Each of the three values starts away from what the test expects afterwards: a map is set,
// shininess is 30 and the glow's channels add up to 0.8. A check can then pass only through the
// adjustment.
std::shared_ptr<lib3d::MeshPhongMaterial> phong() {
    auto m = std::make_shared<lib3d::MeshPhongMaterial>();
    m->alphaMap = std::make_shared<lib3d::Texture>();
    m->shininess = 30.0;
    m->emissive = std::make_shared<lib3d::math::Color>(0.5, 0.2, 0.1);
    return m;
}

TEST(TerrainAdjustment, SurfacesGetTheDetailLayerAndNoMaterialKeepsAlphaShineOrGlow) {
    auto detail = std::make_shared<lib3d::MeshBasicMaterial>();
    auto terrain = std::make_shared<lib3d::Group>();
    struct Case {
        const char* name;
        bool layered;
    };
    // The word stands at the start of one name and at the end of another, so a match on the
    // beginning alone would miss "groundsurface".
    const Case cases[] = {{"surface_court", true},
                          {"wall_north", false},
                          {"groundsurface", true},
                          {"roof", false}};
    std::vector<std::shared_ptr<lib3d::Mesh>> meshes;
    std::vector<std::shared_ptr<lib3d::MeshPhongMaterial>> owns;
    for (const Case& c : cases) {
        // The material is kept here as well, since a layered mesh has its own slot replaced by a
        // list and the checks compare by identity.
        owns.push_back(phong());
        meshes.push_back(std::make_shared<lib3d::Mesh>(nullptr, kit::Value(owns.back())));
        meshes.back()->name = c.name;
        terrain->add(meshes.back());
    }
    // A mesh that already has a list is left alone.
    auto listed = phong();
    // The name would earn a detail layer, so the list alone keeps this mesh out. It still has two
    // entries and its alpha map afterwards.
    auto multi = std::make_shared<lib3d::Mesh>(
            nullptr, kit::Value(kit::List{kit::Value(listed), kit::Value(listed)}));
    multi->name = "surface_multi";
    terrain->add(multi);

    terrain->traverse([&detail](lib3d::Object3D& node) {
        ZarvanePage::State::adjustTerrainNode(node, detail);
    });

    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(owns[i]->alphaMap, nullptr);
        EXPECT_EQ(owns[i]->shininess, 0.0);
        // Glow goes by turning the colour black, not by dropping it. The assert ends the test
        // before a null colour is read.
        ASSERT_TRUE(owns[i]->emissive);
        EXPECT_EQ(owns[i]->emissive->r + owns[i]->emissive->g + owns[i]->emissive->b, 0.0);
        if (cases[i].layered) {
            ASSERT_TRUE(meshes[i]->material.isList());
            const kit::List& list = meshes[i]->material.asList();
            ASSERT_EQ(list.size(), 2u);
            // Order counts: the mesh's own material comes first and the shared detail material
            // second.
            EXPECT_EQ(list[0].get<lib3d::Material>(), owns[i]);
            EXPECT_EQ(list[1].get<lib3d::Material>(), detail);
        } else {
            EXPECT_EQ(meshes[i]->material.get<lib3d::Material>(), owns[i]);
        }
    }
    EXPECT_EQ(multi->material.asList().size(), 2u);
    EXPECT_NE(listed->alphaMap, nullptr);
}

} // namespace
} // namespace app
