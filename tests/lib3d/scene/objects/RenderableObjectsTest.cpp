/*
 * Checks the drawable scene nodes: how they derive morph state from their geometry, what a clone
 * copies or shares, which defaults they start with, and whether a camera's frustum sees them.
 * Morph state is set up at construction from the first morphed attribute and belongs to each node,
 * while geometry and materials are shared between a node and its clone, sprites excepted. The
 * culling tests take their frustum from one camera and place objects just inside and just outside
 * it. World matrices must be updated after each move, since culling works on world positions.
 */
#include "gl/native_array/NativeArray.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/core/InterleavedBuffer.h"
#include "lib3d/geometries/PlaneGeometry.h"
#include "lib3d/materials/LineBasicMaterial.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/materials/PointsMaterial.h"
#include "lib3d/materials/SpriteMaterial.h"
#include "lib3d/math/Frustum.h"
#include "lib3d/objects/FrustumCulling.h"
#include "lib3d/objects/Line.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/objects/Points.h"
#include "lib3d/objects/Sprite.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace lib3d {
namespace {

// Makes a morph attribute of one vertex: three floats with item size 3. A null name leaves the
// attribute unnamed, so its dictionary key has to come from its index.
std::shared_ptr<BufferAttribute> morphTarget(const char* name) {
    auto attribute =
            std::make_shared<Float32BufferAttribute>(std::make_shared<zgl::Float32Array>(3), 3);
    if (name != nullptr) {
        attribute->name = name;
    }
    return attribute;
}

// Keeps the map's own order, so comparing the result also checks the order of the entries.
std::vector<std::string> keysOf(const kit::Map& map) {
    std::vector<std::string> keys;
    for (const auto& entry : map) {
        keys.push_back(entry.first);
    }
    return keys;
}

TEST(Mesh, StartsEmptyWithoutMorphTargets) {
    Mesh mesh;
    EXPECT_EQ(mesh.type, "Mesh");
    ASSERT_TRUE(mesh.geometry);
    EXPECT_TRUE(mesh.geometry->attributes.empty());
    EXPECT_TRUE(mesh.material.isAbsent());
    EXPECT_FALSE(mesh.morphTargetInfluences());
    EXPECT_FALSE(mesh.morphTargetDictionary());
}

TEST(Mesh, MorphTargetsComeFromTheFirstMorphedAttribute) {
    struct Case {
        std::string name;
        std::vector<const char*> names; // one morph attribute per entry, null for unnamed
        std::vector<std::string> dictionaryKeys;
        std::vector<int64_t> dictionaryValues;
    };
    // An unnamed target takes its index as its key, so "mixed" gives a, 1, c. Two targets with one
    // name share a single entry that holds the later index, 1, though there are still two
    // influences.
    const std::vector<Case> cases = {
            {"empty list", {}, {}, {}},
            {"unnamed", {nullptr, nullptr}, {"0", "1"}, {0, 1}},
            {"named alike", {"smile", "smile"}, {"smile"}, {1}},
            {"mixed", {"a", nullptr, "c"}, {"a", "1", "c"}, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto geometry = std::make_shared<BufferGeometry>();
        // Indexing creates the "position" entry even when no names follow. The first case
        // therefore has a morphed attribute with an empty list, which gives present but empty
        // morph state, unlike a mesh without morph attributes, which has none.
        auto& list = geometry->morphAttributes["position"];
        for (const char* n : c.names) {
            list.push_back(morphTarget(n));
        }
        // A second morphed attribute never decides the targets.
        geometry->morphAttributes["normal"] = {morphTarget("x"), morphTarget("y"), morphTarget("z"),
                                               morphTarget("w")};

        // The three kinds must derive the same state from one geometry.
        for (auto node : std::vector<std::shared_ptr<Object3D>>{
                     std::make_shared<Mesh>(geometry), std::make_shared<Line>(geometry),
                     std::make_shared<Points>(geometry, kit::Value())}) {
            SCOPED_TRACE(node->type);
            ASSERT_TRUE(node->morphTargetInfluences());
            // One influence per target, all starting at zero; the count follows the attributes and
            // not the dictionary, which may be shorter.
            EXPECT_EQ(*node->morphTargetInfluences(), std::vector<double>(c.names.size(), 0.0));
            ASSERT_TRUE(node->morphTargetDictionary());
            EXPECT_EQ(keysOf(*node->morphTargetDictionary()), c.dictionaryKeys);
            for (size_t k = 0; k < c.dictionaryKeys.size(); ++k) {
                EXPECT_EQ(node->morphTargetDictionary()->find(c.dictionaryKeys[k])->asInt(),
                          c.dictionaryValues[k]);
            }
        }
    }
}

TEST(Mesh, UpdateMorphTargetsWithoutMorphAttributesKeepsTheFields) {
    auto geometry = std::make_shared<BufferGeometry>();
    geometry->morphAttributes["position"] = {morphTarget("open")};
    Mesh mesh(geometry);
    (*mesh.morphTargetInfluences())[0] = 0.75;
    mesh.geometry = std::make_shared<BufferGeometry>();
    mesh.updateMorphTargets();
    EXPECT_EQ(*mesh.morphTargetInfluences(), std::vector<double>{0.75});
    EXPECT_EQ(keysOf(*mesh.morphTargetDictionary()), std::vector<std::string>{"open"});
}

// What each renderable kind's clone is: its kind, whether children come along, what it shares.
TEST(RenderableObjects, CloneTable) {
    auto geometry = std::make_shared<BufferGeometry>();
    struct Case {
        std::string name;
        std::function<std::shared_ptr<Object3D>(kit::Value material)> make;
        bool recursive;
        std::string cloneType;
        size_t cloneChildren;
        bool sharesGeometryAndMaterial;
    };
    // The clones differ by kind. A mesh clone comes without children even when recursion is asked
    // for, a line clone has both children even when it is not, and points follow the flag. A
    // sprite's clone is a plain Object3D with its children but without geometry or material.
    const std::vector<Case> cases = {
            {"mesh", [&](kit::Value m) { return std::make_shared<Mesh>(geometry, m); }, true,
             "Mesh", 0, true},
            {"line", [&](kit::Value m) { return std::make_shared<Line>(geometry, m); }, true,
             "Line", 2, true},
            {"line, recursive false",
             [&](kit::Value m) { return std::make_shared<Line>(geometry, m); }, false, "Line", 2,
             true},
            {"line segments",
             [&](kit::Value m) { return std::make_shared<LineSegments>(geometry, m); }, true,
             "LineSegments", 2, true},
            {"line loop", [&](kit::Value m) { return std::make_shared<LineLoop>(geometry, m); },
             true, "LineLoop", 2, true},
            {"points", [&](kit::Value m) { return std::make_shared<Points>(geometry, m); }, true,
             "Points", 2, true},
            {"points, recursive false",
             [&](kit::Value m) { return std::make_shared<Points>(geometry, m); }, false, "Points",
             0, true},
            {"sprite", [&](kit::Value m) { return std::make_shared<Sprite>(m); }, true, "Object3D",
             2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto material = std::make_shared<MeshBasicMaterial>();
        auto node = c.make(kit::Value(material));
        node->name = "original";
        node->position().set(1, 2, 3);
        // Two children of different kinds are added, so the expected count is either 2 or 0.
        node->add(std::make_shared<Object3D>());
        node->add(std::make_shared<Mesh>());
        auto clone = node->clone(c.recursive);
        EXPECT_EQ(clone->type, c.cloneType);
        EXPECT_EQ(clone->name, "original");
        EXPECT_EQ(clone->position(), Vector3(1, 2, 3));
        EXPECT_EQ(clone->children().size(), c.cloneChildren);
        if (c.sharesGeometryAndMaterial) {
            EXPECT_EQ(clone->geometry, node->geometry);
            // Pointer comparison: the clone refers to the same material object, not to an equal
            // one.
            EXPECT_EQ(clone->material.get<Material>(), material);
            // A shared material: the clone's opacity change shows on the source.
            clone->material.as<Material>()->opacity = 0.3;
            EXPECT_EQ(material->opacity, 0.3);
        } else {
            EXPECT_FALSE(clone->geometry);
            EXPECT_TRUE(clone->material.isAbsent());
        }
    }
}

// Influences and dictionary are duplicated, so a clone can be animated on its own. A list of
// materials still refers to the same material objects.
TEST(Mesh, CopyDuplicatesMorphStateAndSharesMaterialLists) {
    auto geometry = std::make_shared<BufferGeometry>();
    geometry->morphAttributes["position"] = {morphTarget("a"), morphTarget("b")};
    auto first = std::make_shared<MeshBasicMaterial>();
    auto second = std::make_shared<MeshBasicMaterial>();
    Mesh source(geometry, kit::Value(kit::List{kit::Value(first), kit::Value(second)}));
    (*source.morphTargetInfluences())[1] = 0.5;

    auto clone = std::dynamic_pointer_cast<Mesh>(source.clone());
    ASSERT_TRUE(clone);
    // Different storage with equal contents; the write to the clone's first weight then leaves the
    // source at 0.
    EXPECT_NE(clone->morphTargetInfluences(), source.morphTargetInfluences());
    EXPECT_EQ(*clone->morphTargetInfluences(), (std::vector<double>{0, 0.5}));
    (*clone->morphTargetInfluences())[0] = 1;
    EXPECT_EQ((*source.morphTargetInfluences())[0], 0);
    clone->morphTargetDictionary()->set("c", kit::Value(int64_t{2}));
    EXPECT_EQ(keysOf(*source.morphTargetDictionary()), (std::vector<std::string>{"a", "b"}));

    const kit::List& materials = clone->material.asList();
    ASSERT_EQ(materials.size(), 2u);
    EXPECT_EQ(materials[0].get<Material>(), first);
    EXPECT_EQ(materials[1].get<Material>(), second);

    // Copying between kinds is refused in both directions, mesh from line and line from mesh.
    Line line;
    EXPECT_THROW(clone->copy(line), kit::TypeError);
    EXPECT_THROW(line.copy(source), kit::TypeError);
}

// Points and the line kinds must duplicate their morph state as a mesh does.
TEST(PointsAndLines, CopiesKeepTheMorphState) {
    auto geometry = std::make_shared<BufferGeometry>();
    geometry->morphAttributes["position"] = {morphTarget("a"), morphTarget("b")};
    const std::function<std::shared_ptr<Object3D>()> kinds[] = {
            [&] { return std::make_shared<Points>(geometry, kit::Value()); },
            [&] { return std::make_shared<Line>(geometry); },
            [&] { return std::make_shared<LineSegments>(geometry); },
            [&] { return std::make_shared<LineLoop>(geometry); },
    };
    for (const auto& make : kinds) {
        const auto source = make();
        SCOPED_TRACE(source->type);
        (*source->morphTargetInfluences())[1] = 0.5;
        const auto clone = source->clone();
        // Asserted first, because the lines below dereference it.
        ASSERT_TRUE(clone->morphTargetInfluences());
        EXPECT_NE(clone->morphTargetInfluences(), source->morphTargetInfluences());
        EXPECT_EQ(*clone->morphTargetInfluences(), (std::vector<double>{0, 0.5}));
        // Adding an entry to the clone's dictionary must leave the source with just its two names.
        clone->morphTargetDictionary()->set("c", kit::Value(int64_t{2}));
        EXPECT_EQ(keysOf(*source->morphTargetDictionary()), (std::vector<std::string>{"a", "b"}));
    }
}

TEST(Line, DefaultsToALineMaterialAndKeepsItsKindName) {
    LineSegments segments;
    EXPECT_EQ(segments.type, "LineSegments");
    EXPECT_TRUE(segments.material.is<LineBasicMaterial>());
    ASSERT_TRUE(segments.geometry);
    LineLoop loop;
    EXPECT_EQ(loop.type, "LineLoop");
    // Default materials are made per object, so restyling one line leaves the other alone.
    EXPECT_NE(loop.material.get<Material>(), segments.material.get<Material>());
}

// The quad is a single geometry common to the sprites, so changing it through one sprite would
// change the others too. The default material, by contrast, differs from one sprite to the next.
TEST(Sprite, AllSpritesShareOneQuad) {
    Sprite first;
    Sprite second(kit::Value(std::make_shared<SpriteMaterial>()));
    EXPECT_EQ(first.type, "Sprite");
    ASSERT_TRUE(first.geometry);
    EXPECT_EQ(first.geometry, second.geometry);
    EXPECT_EQ(first.center, Vector2(0.5, 0.5));
    EXPECT_TRUE(first.material.is<SpriteMaterial>());
    EXPECT_NE(first.material.get<Material>(), second.material.get<Material>());

    const BufferGeometry& quad = *first.geometry;
    std::vector<int64_t> index;
    for (int64_t i = 0; i < quad.index->count(); ++i) {
        index.push_back(static_cast<int64_t>(*quad.index->getX(i)));
    }
    // Two triangles, 0-1-2 and 0-2-3, share the diagonal from corner 0 to corner 2.
    EXPECT_EQ(index, (std::vector<int64_t>{0, 1, 2, 0, 2, 3}));
    const auto uv = quad.getAttribute("uv");
    const auto position = quad.getAttribute("position");
    ASSERT_TRUE(uv && position);
    // Both attributes are views into one interleaved buffer. Its stride of 5 is three position
    // floats plus two uv floats per corner.
    EXPECT_EQ(uv->data(), position->data());
    EXPECT_EQ(uv->data()->stride, 5);
    // The corners run counter-clockwise from the lower left. Each position is its uv minus 0.5, so
    // the quad is centred on the origin with side 1.
    const std::vector<Vector2> uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const std::vector<Vector3> corners = {
            {-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0.5, 0.5, 0}, {-0.5, 0.5, 0}};
    for (int64_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        Vector2 u;
        EXPECT_EQ(fromBufferAttribute(u, *uv, i), uvs[i]);
        Vector3 p;
        EXPECT_EQ(fromBufferAttribute(p, *position, i), corners[i]);
    }
}

// The camera stands at the origin and looks down negative z. With a 90 degree view and aspect 1,
// the half width at a given depth equals the depth, which keeps the expected numbers simple. Near
// is 0.1 and far is 100.
Frustum viewFrustum() {
    PerspectiveCamera camera(90, 1, 0.1, 100);
    // Must come before the multiplication, which reads the inverse world matrix that this call
    // refreshes.
    camera.updateMatrixWorld();
    Matrix4 m;
    m.multiplyMatrices(camera.projectionMatrix, camera.matrixWorldInverse);
    Frustum frustum;
    frustum.setFromProjectionMatrix(m);
    return frustum;
}

TEST(FrustumCulling, ObjectsAreCulledByTheirWorldBoundingSphere) {
    const Frustum frustum = viewFrustum();
    Object3D group;
    // A node without geometry has nothing to bound and counts as not intersecting.
    EXPECT_FALSE(intersectsObject(frustum, group));

    auto geometry = std::make_shared<PlaneGeometry>(2, 2);
    Mesh mesh(geometry);
    // The sphere is not there yet. The first culling call computes it and leaves it on the
    // geometry, as the assertion after the loop confirms.
    EXPECT_FALSE(geometry->boundingSphere);
    struct Case {
        Vector3 position;
        double scale;
        bool visible;
    };
    // At z = -5 the view reaches x = +-5; the plane's sphere has radius sqrt(2).
    const std::vector<Case> cases = {{{0, 0, -5}, 1, true},
                                     {{7.5, 0, -5}, 1, false},
                                     {{7.5, 0, -5}, 3, true},
                                     {{0, 0, 5}, 1, false},
                                     {{0, 0, -200}, 1, false}};
    // At x = 7.5 the centre lies (7.5 - 5) / sqrt(2), about 1.77, outside the side plane. The
    // radius of 1.41 does not reach that far, but at scale 3 it grows to 4.24 and does. The last
    // two cases lie behind the camera and beyond the far plane at 100.
    for (const auto& c : cases) {
        mesh.position().copy(c.position);
        mesh.scale().set(c.scale, c.scale, c.scale);
        // Position and scale reach the culling test through the world matrix, so leaving this out
        // would test the previous case's placement.
        mesh.updateMatrixWorld();
        EXPECT_EQ(intersectsObject(frustum, mesh), c.visible)
                << c.position.x << " " << c.position.z << " scale " << c.scale;
    }
    ASSERT_TRUE(geometry->boundingSphere);
    EXPECT_NEAR(geometry->boundingSphere->radius, std::sqrt(2.0), 1e-6);
}

// Uses the sprite's own test in place of the one for objects with geometry. The quad has side 1,
// so half its diagonal is about 0.71, and this radius grows with the sprite's scale.
TEST(FrustumCulling, SpritesAreCulledAsASphereOfHalfADiagonal) {
    const Frustum frustum = viewFrustum();
    Sprite sprite;
    struct Case {
        double x;
        double scale;
        bool visible;
    };
    // The view's edge at z = -5 is x = 5 (its plane leans at 45 degrees, so a sphere reaches it
    // from x = 5 + r * sqrt(2)).
    const std::vector<Case> cases = {{0, 1, true}, {5.9, 1, true}, {6.1, 1, false}, {6.1, 2, true}};
    // At scale 1 the limit is 5 + 0.707 * 1.414 = 6, so 5.9 is seen and 6.1 is not. At scale 2 the
    // radius doubles and the limit moves to 7, which brings 6.1 back into view.
    for (const auto& c : cases) {
        sprite.position().set(c.x, 0, -5);
        sprite.scale().set(c.scale, c.scale, 1);
        sprite.updateMatrixWorld();
        EXPECT_EQ(intersectsSprite(frustum, sprite), c.visible) << c.x << " scale " << c.scale;
    }
}

} // namespace
} // namespace lib3d
