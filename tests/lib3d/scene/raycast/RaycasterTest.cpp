/*
 * Exercises ray casting against meshes, skinned meshes, lines, points and sprites, plus the
 * sorting of the results. A typical test builds an object, refreshes its world matrix, aims a
 * Raycaster and passes the object to intersectObjects, which collects the hits and returns them
 * nearest first. Tests that move an object or a bone call updateMatrixWorld again before casting.
 * Sprites also need the camera that setFromCamera stores. Most rays run along z, so the expected
 * distances can be worked out by subtracting z values.
 */
#include "lib3d/objects/raycast/Raycaster.h"

#include "gl/native_array/NativeArray.h"
#include "kit/Errors.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/core/InterleavedBuffer.h"
#include "lib3d/core/InterleavedBufferAttribute.h"
#include "lib3d/geometries/PlaneGeometry.h"
#include "lib3d/materials/LineBasicMaterial.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/materials/PointsMaterial.h"
#include "lib3d/materials/SpriteMaterial.h"
#include "lib3d/math/Box3.h"
#include "lib3d/math/Sphere.h"
#include "lib3d/objects/Bone.h"
#include "lib3d/objects/Line.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/objects/Points.h"
#include "lib3d/objects/Skeleton.h"
#include "lib3d/objects/SkinnedMesh.h"
#include "lib3d/objects/Sprite.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lib3d {
namespace {

std::shared_ptr<Material> basic(int side) {
    auto material = std::make_shared<MeshBasicMaterial>();
    material->side = side;
    return material;
}

// The unit square lies at z 0, reaches 0.5 to each side and faces +z. The world matrix is
// refreshed here, so a caller that moves the mesh has to do it again.
std::shared_ptr<Mesh> plane(int side = FrontSide) {
    auto mesh =
            std::make_shared<Mesh>(std::make_shared<PlaneGeometry>(1, 1), kit::Value(basic(side)));
    mesh->updateMatrixWorld(true);
    return mesh;
}

std::shared_ptr<BufferGeometry> geometryOf(std::initializer_list<double> positions) {
    auto geometry = std::make_shared<BufferGeometry>();
    geometry->setAttribute("position", std::make_shared<Float32BufferAttribute>(
                                               zgl::Float32Array::from(positions), 3));
    return geometry;
}

std::vector<Intersection> cast(Raycaster& raycaster, const std::shared_ptr<Object3D>& object,
                               bool recursive = false) {
    return raycaster.intersectObjects({object}, recursive);
}

TEST(Raycaster, Defaults) {
    Raycaster raycaster;
    EXPECT_EQ(raycaster.ray.direction, Vector3(0, 0, -1));
    EXPECT_EQ(raycaster.near, 0);
    EXPECT_TRUE(std::isinf(raycaster.far));
    EXPECT_EQ(raycaster.layers.mask, 1);
    EXPECT_EQ(raycaster.params.keys(),
              (std::vector<std::string>{"Mesh", "Line", "LOD", "Points", "Sprite"}));
    EXPECT_EQ(raycaster.params.find("Line")->asMap().find("threshold")->asDouble(), 1);
    EXPECT_THROW(raycaster.camera(), kit::StateError);
    raycaster.set(Vector3(1, 2, 3), Vector3(0, 0, -2));
    EXPECT_EQ(raycaster.ray.direction, Vector3(0, 0, -2)); // not normalised
}

TEST(MeshRaycast, PlaneFromBothSidesBySide) {
    struct Case {
        int side;
        double originZ;
        bool hit;
    };
    // The plane faces +z, so an origin at z 5 sees its front and one at z -5 its back; the
    // material side decides which of the two counts as a hit.
    const Case cases[] = {{FrontSide, 5, true},   {BackSide, 5, false}, {DoubleSide, 5, true},
                          {FrontSide, -5, false}, {BackSide, -5, true}, {DoubleSide, -5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "side " << c.side << " from z " << c.originZ);
        auto mesh = plane(c.side);
        Raycaster raycaster;
        // The point (0.1, 0.2) is off both diagonals of the square, so the ray cannot meet the
        // edge shared by its two triangles, and one hit is expected, not two.
        raycaster.set(Vector3(0.1, 0.2, c.originZ), Vector3(0, 0, c.originZ > 0 ? -1 : 1));
        const auto hits = cast(raycaster, mesh);
        ASSERT_EQ(hits.size(), c.hit ? 1u : 0u);
        if (c.hit) {
            EXPECT_DOUBLE_EQ(hits[0].distance, 5);
            EXPECT_EQ(hits[0].point, Vector3(0.1, 0.2, 0));
            ASSERT_TRUE(hits[0].face);
            // The normal is the one of the geometry, +z even when the plane is hit from behind.
            EXPECT_EQ(hits[0].face->normal, Vector3(0, 0, 1));
            EXPECT_EQ(hits[0].object, mesh.get());
            EXPECT_FALSE(hits[0].hasIndex());
            EXPECT_THROW(hits[0].index(), kit::StateError);
        }
    }
}

TEST(MeshRaycast, NearFarMaterialAndWorldTransform) {
    auto mesh = plane();
    Raycaster raycaster;
    raycaster.set(Vector3(0, 0, 5), Vector3(0, 0, -1));
    raycaster.far = 4.5;
    EXPECT_TRUE(cast(raycaster, mesh).empty());
    raycaster.far = 10;
    raycaster.near = 5.5;
    EXPECT_TRUE(cast(raycaster, mesh).empty());
    raycaster.near = 0;

    mesh->position().set(0, 0, 2);
    // Scaled by 4 the square reaches 2 units to each side, so a ray at x 1.5 hits; unscaled it
    // would miss. From z 5 to the plane at z 2 the distance is 3.
    mesh->scale().set(4, 4, 4);
    mesh->updateMatrixWorld(true);
    raycaster.set(Vector3(1.5, 0, 5), Vector3(0, 0, -1));
    auto hits = cast(raycaster, mesh);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_DOUBLE_EQ(hits[0].distance, 3);
    EXPECT_EQ(hits[0].point, Vector3(1.5, 0, 2));

    // With an empty material value the same ray, which has just hit, finds nothing.
    mesh->material = kit::Value();
    EXPECT_TRUE(cast(raycaster, mesh).empty());
}

Box3 box(const Vector3& min, const Vector3& max) {
    Box3 b;
    b.set(min, max);
    return b;
}

// The world bounding sphere and, when the geometry has one, the local bounding box reject a mesh
// before its triangles are read; a missing box is not computed.
TEST(MeshRaycast, BoundingVolumesRejectFirst) {
    struct Case {
        std::string name;
        std::optional<Sphere> sphere;
        std::optional<Box3> box;
        size_t hits;
    };
    // The ray would meet the plane itself in each case. The rejected ones carry a volume that lies
    // off the ray on purpose, so a count of 0 shows that the volume decided and not the triangles.
    const std::vector<Case> cases = {
            {"computed sphere, no box", std::nullopt, std::nullopt, 1},
            {"sphere beside the ray", Sphere(Vector3(10, 0, 0), 1), std::nullopt, 0},
            {"box beside the ray", std::nullopt, box(Vector3(5, 5, -1), Vector3(6, 6, 1)), 0},
            {"box around the plane", std::nullopt, box(Vector3(-1, -1, -1), Vector3(1, 1, 1)), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = plane();
        mesh->geometry->boundingSphere = c.sphere;
        mesh->geometry->boundingBox = c.box;
        Raycaster raycaster;
        raycaster.set(Vector3(0.1, 0.2, 5), Vector3(0, 0, -1));
        EXPECT_EQ(cast(raycaster, mesh).size(), c.hits);
        // Casting stores a sphere when the geometry had none, while a missing box stays missing.
        EXPECT_TRUE(mesh->geometry->boundingSphere);
        EXPECT_EQ(mesh->geometry->boundingBox.has_value(), c.box.has_value());
    }
}

TEST(MeshRaycast, MaterialListByGroupAndBadRanges) {
    // Two triangles over the same square, each a group with its own material side; group 2 names a
    // material the list does not have and is skipped.
    auto geometry = geometryOf({-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0});
    // The arguments are start, count and material index. Group 2 spans both triangles, so treating
    // its missing material as a usable one would add hits to the counts below.
    geometry->addGroup(0, 3, 0);
    geometry->addGroup(3, 3, 1);
    geometry->addGroup(0, 6, 2);
    auto mesh = std::make_shared<Mesh>(geometry, kit::List{basic(BackSide), basic(FrontSide)});
    mesh->updateMatrixWorld(true);
    Raycaster raycaster;
    raycaster.set(Vector3(0.5, -0.5, 5), Vector3(0, 0, -1)); // over the first triangle only
    EXPECT_TRUE(cast(raycaster, mesh).empty());
    raycaster.set(Vector3(-0.5, 0.5, 5), Vector3(0, 0, -1)); // over the second
    EXPECT_EQ(cast(raycaster, mesh).size(), 1u);

    // An index naming vertices that do not exist is skipped, not read.
    auto indexed = geometryOf({-1, -1, 0, 1, -1, 0, 1, 1, 0});
    // Three vertices exist. The triple 0, 1, 99 is out of range, 0, 1, 2 is the one hit, and the
    // trailing 0, 1 is too short for a triangle.
    indexed->setIndex(std::vector<double>{0, 1, 99, 0, 1, 2, 0, 1});
    auto indexedMesh = std::make_shared<Mesh>(indexed, kit::Value(basic(FrontSide)));
    indexedMesh->updateMatrixWorld(true);
    raycaster.set(Vector3(0.5, -0.5, 5), Vector3(0, 0, -1));
    EXPECT_EQ(cast(raycaster, indexedMesh).size(), 1u);
}

TEST(MeshRaycast, InterleavedPositionsAndWideIndex) {
    // x, y, z, u, v per vertex.
    auto buffer = std::make_shared<InterleavedBuffer>(
            zgl::Float32Array::from({-1, -1, 0, 0, 0, 1, -1, 0, 1, 0, 0, 1, 0, 0.5, 1}), 5);
    auto geometry = std::make_shared<BufferGeometry>();
    // Three components at offset 0 out of a stride of 5: vertex 1 starts at number 5 and reads 1,
    // -1, 0. Ignoring the stride would mix u and v into the positions.
    geometry->setAttribute("position", std::make_shared<InterleavedBufferAttribute>(buffer, 3, 0));
    geometry->setIndex(
            std::make_shared<Uint32BufferAttribute>(zgl::Uint32Array::from({0, 1, 2, 0}), 1));
    auto mesh = std::make_shared<Mesh>(geometry, kit::Value(basic(FrontSide)));
    mesh->updateMatrixWorld(true);
    Raycaster raycaster;
    raycaster.set(Vector3(0, 0, 5), Vector3(0, 0, -1));
    const auto hits = cast(raycaster, mesh);
    ASSERT_EQ(hits.size(), 1u); // the incomplete second triangle is not read
    EXPECT_DOUBLE_EQ(hits[0].distance, 5);
}

TEST(MeshRaycast, MorphTargetsAreAppliedBeforeTheTest) {
    for (bool relative : {true, false}) {
        SCOPED_TRACE(relative);
        auto geometry = geometryOf({-1, -1, 0, 1, -1, 0, 0, 1, 0});
        // Both forms give the same shape at influence 0.5. Relative: z = 0 + 0.5 * 2 = 1.
        // Absolute: z = 0 + 0.5 * (2 - 0) = 1. Seen from z 5 that leaves a distance of 4.
        auto target = relative ? zgl::Float32Array::from({0, 0, 2, 0, 0, 2, 0, 0, 2})
                               : zgl::Float32Array::from({-1, -1, 2, 1, -1, 2, 0, 1, 2});
        geometry->morphAttributes["position"] = {
                std::make_shared<Float32BufferAttribute>(target, 3)};
        geometry->morphTargetsRelative = relative;
        auto mesh = std::make_shared<Mesh>(geometry, kit::Value(basic(FrontSide)));
        ASSERT_TRUE(mesh->morphTargetInfluences());
        (*mesh->morphTargetInfluences())[0] = 0.5;
        mesh->updateMatrixWorld(true);
        // A sphere of radius 5 around the origin covers both the rest and the morphed triangle, so
        // the bounds cannot decide the result.
        geometry->boundingSphere = Sphere(Vector3(0, 0, 0), 5);
        Raycaster raycaster;
        raycaster.set(Vector3(0, 0, 5), Vector3(0, 0, -1));
        auto hits = cast(raycaster, mesh);
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_DOUBLE_EQ(hits[0].distance, 4);
    }
}

TEST(MeshRaycast, SkinnedMeshIsHitWhereItsBoneMovedIt) {
    auto bone = std::make_shared<Bone>();
    bone->updateMatrixWorld(true);
    auto geometry = std::make_shared<PlaneGeometry>(1, 1);
    const int64_t n = geometry->getAttribute("position")->count();
    auto indices = std::make_shared<zgl::Uint16Array>(n * 4);
    auto weights = std::make_shared<zgl::Float32Array>(n * 4);
    for (int64_t i = 0; i < n; ++i) {
        // Only the first of a vertex's four weights is set, so bone 0 moves the vertex in full;
        // the test relies on the other entries of the new arrays being 0.
        weights->setNumber(i * 4, 1);
    }
    geometry->setAttribute("skinIndex", std::make_shared<Uint16BufferAttribute>(indices, 4));
    geometry->setAttribute("skinWeight", std::make_shared<Float32BufferAttribute>(weights, 4));
    auto mesh = std::make_shared<SkinnedMesh>(geometry, kit::Value(basic(FrontSide)));
    mesh->bind(std::make_shared<Skeleton>(Skeleton::BoneList{bone}, nullptr), Matrix4());
    mesh->updateMatrixWorld(true);

    Raycaster raycaster;
    // At rest the plane ends at x 0.5, so 0.65 misses its triangles yet stays inside the rest-pose
    // bounding sphere of radius 0.707. A ray farther out could be rejected by that sphere before
    // the moved vertices count. Shifted by 0.4 the plane spans x -0.1 to 0.9 and covers the ray.
    raycaster.set(Vector3(0.65, 0, 5), Vector3(0, 0, -1));
    EXPECT_TRUE(cast(raycaster, mesh).empty());
    bone->position().set(0.4, 0, 0);
    bone->updateMatrixWorld(true);
    auto hits = cast(raycaster, mesh);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].point.x, 0.65, 1e-6);
    EXPECT_DOUBLE_EQ(hits[0].distance, 5);
}

TEST(MeshRaycast, SkinnedHitsAreThoseOfTheSkinnedVertices) {
    // Two moved bones share each vertex; the ray test of the skinned mesh must give the hits of a
    // plain mesh over the vertices that boneTransform gives one by one.
    auto first = std::make_shared<Bone>();
    auto second = std::make_shared<Bone>();
    first->position().set(0.1, -0.2, 0.05);
    second->position().set(-0.3, 0.1, 0);
    second->rotation().setX(0.2).setY(0.1).setZ(0.3);
    first->updateMatrixWorld(true);
    second->updateMatrixWorld(true);
    auto geometry = std::make_shared<PlaneGeometry>(4, 4, 8, 8);
    const int64_t n = geometry->getAttribute("position")->count();
    auto indices = std::make_shared<zgl::Uint16Array>(n * 4);
    auto weights = std::make_shared<zgl::Float32Array>(n * 4);
    for (int64_t i = 0; i < n; ++i) {
        indices->setNumber(i * 4 + 1, 1);
        // The weights cycle with i % 3 through 0.25 and 0.75, 0.5 and 0.5, 0.75 and 0.25, so
        // neighbouring vertices blend differently while each pair still sums to 1.
        weights->setNumber(i * 4, 0.25 + 0.5 * double(i % 3) / 2);
        weights->setNumber(i * 4 + 1, 0.75 - 0.5 * double(i % 3) / 2);
    }
    geometry->setAttribute("skinIndex", std::make_shared<Uint16BufferAttribute>(indices, 4));
    geometry->setAttribute("skinWeight", std::make_shared<Float32BufferAttribute>(weights, 4));
    auto skinned = std::make_shared<SkinnedMesh>(geometry, kit::Value(basic(DoubleSide)));
    skinned->bind(std::make_shared<Skeleton>(Skeleton::BoneList{first, second}, nullptr),
                  Matrix4());
    skinned->updateMatrixWorld(true);

    auto moved = std::make_shared<zgl::Float32Array>(n * 3);
    for (int64_t i = 0; i < n; ++i) {
        Vector3 v;
        fromBufferAttribute(v, *geometry->getAttribute("position"), i);
        skinned->boneTransform(i, v);
        moved->setNumber(i * 3, v.x);
        moved->setNumber(i * 3 + 1, v.y);
        moved->setNumber(i * 3 + 2, v.z);
    }
    auto plainGeometry = std::make_shared<BufferGeometry>();
    plainGeometry->setAttribute("position", std::make_shared<Float32BufferAttribute>(moved, 3));
    plainGeometry->setIndex(geometry->getIndex());
    auto plainMesh = std::make_shared<Mesh>(plainGeometry, kit::Value(basic(DoubleSide)));
    plainMesh->updateMatrixWorld(true);
    // The skinned mesh's bounds are those of its rest pose: make them cover the moved vertices.
    geometry->boundingSphere = Sphere(Vector3(), 100);

    Raycaster raycaster;
    for (double x : {-1.3, -0.2, 0.45, 1.1}) {
        SCOPED_TRACE(x);
        // The slight tilt moves a ray by 0.1 in x and -0.05 in y over the 5 units down to z 0. The
        // one for x = 1.1 starts at y 0.33 and arrives at (1.2, 0.28), inside the 4 by 4 plane and
        // between its grid lines, which lie 0.5 apart.
        raycaster.set(Vector3(x, 0.3 * x, 5), Vector3(0.02, -0.01, -1).normalize());
        auto hits = cast(raycaster, skinned);
        auto expected = cast(raycaster, plainMesh);
        ASSERT_EQ(hits.size(), expected.size());
        ASSERT_FALSE(hits.empty());
        // The plain mesh holds the skinned vertices as floats, the skinned test uses them as
        // computed: the two agree to float precision.
        for (size_t k = 0; k < hits.size(); ++k) {
            EXPECT_NEAR(hits[k].distance, expected[k].distance, 1e-5);
            EXPECT_LT(hits[k].point.distanceTo(expected[k].point), 1e-5);
            EXPECT_LT(hits[k].face->normal.distanceTo(expected[k].face->normal), 1e-5);
        }
    }
}

// Vertices whose segments (0, 1), (1, 2), (2, 3) and the closing (3, 0) each cross the z axis.
std::shared_ptr<BufferGeometry> zigzag() {
    return geometryOf({-1, 0, -1, 1, 0, -1, -1, 0, -2, 1, 0, -3});
}

TEST(LineRaycast, SegmentSetsOfTheLineKinds) {
    struct Case {
        std::shared_ptr<Line> line;
        std::set<int64_t> segments;
    };
    // LineSegments steps by two and reads the pairs (0, 1) and (2, 3), while Line steps by one; a
    // segment is named by its first vertex. For LineLoop the expected set equals that of Line: the
    // closing segment (3, 0) is not in it, although it crosses the axis at z -2.
    const Case cases[] = {{std::make_shared<LineSegments>(zigzag()), {0, 2}},
                          {std::make_shared<Line>(zigzag()), {0, 1, 2}},
                          {std::make_shared<LineLoop>(zigzag()), {0, 1, 2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line->type);
        c.line->updateMatrixWorld(true);
        Raycaster raycaster;
        raycaster.params["Line"].asMap().set("threshold", 0.01);
        raycaster.set(Vector3(0, 0, 10), Vector3(0, 0, -1));
        std::set<int64_t> found;
        for (const auto& hit : cast(raycaster, c.line)) {
            found.insert(hit.index());
            EXPECT_FALSE(hit.face);
        }
        EXPECT_EQ(found, c.segments);
    }
}

TEST(LineRaycast, IndexedHitReportsThePositionInTheIndex) {
    // The entries at positions 2 and 3 name the one segment that crosses the ray; the hit reports
    // 2, the position of its first entry, not its vertex number 0.
    auto geometry = geometryOf({-1, 0, -1, 1, 0, -1, 5, 5, 0, 6, 5, 0});
    // Entries 0 and 1 name the far segment from (5, 5, 0) to (6, 5, 0), so that the crossing one
    // starts at position 2. Its z of -1 seen from z 10 gives the distance 11.
    geometry->setIndex(std::vector<double>{2, 3, 0, 1});
    auto line = std::make_shared<LineSegments>(geometry);
    line->updateMatrixWorld(true);
    Raycaster raycaster;
    raycaster.params["Line"].asMap().set("threshold", 0.01);
    raycaster.set(Vector3(0, 0, 10), Vector3(0, 0, -1));
    const auto hits = cast(raycaster, line);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].index(), 2);
    EXPECT_EQ(hits[0].point, Vector3(0, 0, -1));
    EXPECT_DOUBLE_EQ(hits[0].distance, 11);
}

TEST(LineRaycast, ThresholdIsInWorldUnits) {
    // One segment 0.9 local units beside the ray; scaled by 2 it lies 1.8 world units away.
    auto geometry = geometryOf({0.9, -1, 0, 0.9, 1, 0});
    auto line = std::make_shared<Line>(geometry);
    Raycaster raycaster;
    raycaster.set(Vector3(0, 0, 10), Vector3(0, 0, -1));
    line->updateMatrixWorld(true);
    EXPECT_EQ(cast(raycaster, line).size(), 1u); // 0.9 <= 1
    line->scale().set(2, 2, 2);
    line->updateMatrixWorld(true);
    EXPECT_TRUE(cast(raycaster, line).empty()); // 1.8 world units > 1
    line->scale().set(1.1, 1.1, 1.1);
    line->updateMatrixWorld(true);
    EXPECT_EQ(cast(raycaster, line).size(), 1u); // 0.99 world units
}

TEST(PointsRaycast, StrictHalfUnitThresholdAndIndexedVertexNumbers) {
    struct Case {
        double x;
        bool hit;
    };
    // At exactly 0.5 the point misses and at 0.49 it hits, so the limit itself is outside. 0.5 has
    // an exact float form, so storing the position does not blur the case.
    for (const Case& c : {Case{0.5, false}, Case{0.49, true}}) {
        SCOPED_TRACE(c.x);
        auto points = std::make_shared<Points>(geometryOf({c.x, 0, 0}),
                                               kit::Value(std::make_shared<PointsMaterial>()));
        points->updateMatrixWorld(true);
        Raycaster raycaster;
        raycaster.set(Vector3(0, 0, 10), Vector3(0, 0, -1));
        EXPECT_EQ(cast(raycaster, points).size(), c.hit ? 1u : 0u);
    }
    auto geometry = geometryOf({5, 5, 5, 5, 5, 5, 0, 0, 0});
    // Entry 7 names no vertex and is skipped. The hit reports 2, the vertex number, and not its
    // position 0 in the index; lines report the position instead.
    geometry->setIndex(std::vector<double>{2, 7});
    auto points =
            std::make_shared<Points>(geometry, kit::Value(std::make_shared<PointsMaterial>()));
    points->updateMatrixWorld(true);
    Raycaster raycaster;
    raycaster.set(Vector3(0, 0, 10), Vector3(0, 0, -1));
    const auto hits = cast(raycaster, points);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].index(), 2);
    EXPECT_EQ(hits[0].point, Vector3(0, 0, 0));
    EXPECT_DOUBLE_EQ(hits[0].distance, 10);
}

TEST(SpriteRaycast, CentreAndAnchor) {
    auto camera = std::make_shared<PerspectiveCamera>(50, 1, 0.1, 100);
    camera->updateMatrixWorld(true);
    auto material = std::make_shared<SpriteMaterial>();
    material->sizeAttenuation = true;
    auto sprite = std::make_shared<Sprite>(kit::Value(material));
    sprite->position().set(0, 0, -10);
    sprite->updateMatrixWorld(true);

    Raycaster raycaster;
    EXPECT_TRUE(cast(raycaster, sprite).empty()); // no camera yet: not hit
    // The centre of the view gives a ray straight down -z. The call also stores the camera, which
    // stays in place when set replaces the ray further down.
    raycaster.setFromCamera(Vector2(0, 0), camera);
    EXPECT_NEAR(raycaster.ray.direction.z, -1, 1e-12);
    auto hits = cast(raycaster, sprite);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].distance, 10, 1e-9);
    EXPECT_FALSE(hits[0].face);

    // With its anchor at the upper right corner the unit quad covers x and y from -1 to 0, so the
    // ray through (-0.25, -0.25) hits and the one through (0.25, 0.25) passes beside it.
    sprite->center.set(1, 1);
    raycaster.set(Vector3(0, 0, 0), Vector3(-0.25, -0.25, -10).normalize());
    EXPECT_EQ(cast(raycaster, sprite).size(), 1u);
    raycaster.set(Vector3(0, 0, 0), Vector3(0.25, 0.25, -10).normalize());
    EXPECT_TRUE(cast(raycaster, sprite).empty());
}

// Without size attenuation a perspective camera sees the quad scaled by its view depth (10 here);
// a rotation turns the unit quad into a diamond that reaches 0.707 along the axes.
TEST(SpriteRaycast, SizeAttenuationAndRotation) {
    struct Case {
        std::string name;
        bool sizeAttenuation;
        double rotation;
        double x;
        bool hit;
    };
    const double quarter = std::acos(-1.0) / 4;
    // The unit quad reaches 0.5 from its centre, so 0.6 misses until the turn by a quarter of pi
    // brings a corner to 0.707. Scaled by the depth of 10 it reaches 5, so 3 hits and 5.5 does
    // not.
    const Case cases[] = {
            {"unrotated, 0.6 beside", true, 0, 0.6, false},
            {"rotated, 0.6 beside", true, quarter, 0.6, true},
            {"rotated, 0.75 beside", true, quarter, 0.75, false},
            {"attenuated, 3 beside", true, 0, 3, false},
            {"not attenuated, 3 beside", false, 0, 3, true},
            {"not attenuated, 5.5 beside", false, 0, 5.5, false},
    };
    auto camera = std::make_shared<PerspectiveCamera>(50, 1, 0.1, 100);
    camera->updateMatrixWorld(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto material = std::make_shared<SpriteMaterial>();
        material->sizeAttenuation = c.sizeAttenuation;
        material->rotation = c.rotation;
        auto sprite = std::make_shared<Sprite>(kit::Value(material));
        sprite->position().set(0, 0, -10);
        sprite->updateMatrixWorld(true);
        Raycaster raycaster;
        // This call is here for the camera it stores. It also sets the ray, so the set call has to
        // come after it; that ray meets the sprite's plane at x = c.x.
        raycaster.setFromCamera(Vector2(0, 0), camera);
        raycaster.set(Vector3(0, 0, 0), Vector3(c.x, 0, -10).normalize());
        EXPECT_EQ(cast(raycaster, sprite).size(), c.hit ? 1u : 0u);
        // The test leaves the sprite's view-space matrix behind.
        EXPECT_EQ(sprite->modelViewMatrix().elements[14], -10);
    }
}

TEST(Raycaster, RecursionLayersAndOrder) {
    auto parent = plane();
    parent->position().set(0, 0, -3);
    auto child = plane();
    child->position().set(0, 0, 2); // world z -1
    parent->add(child);
    parent->updateMatrixWorld(true);
    // Mask 2 shares no bit with the raycaster's default mask 1, so the parent itself is skipped,
    // but the recursion still goes down to its child.
    parent->layers.mask = 2;
    Raycaster raycaster;
    raycaster.set(Vector3(0.1, 0.2, 0), Vector3(0, 0, -1));
    EXPECT_TRUE(cast(raycaster, parent, false).empty());
    auto hits = cast(raycaster, parent, true);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].object, child.get());
    parent->layers.mask = 1;
    child->visible = false; // hidden nodes are hit like visible ones
    hits = cast(raycaster, parent, true);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_DOUBLE_EQ(hits[0].distance, 1);
    EXPECT_DOUBLE_EQ(hits[1].distance, 3);

    // Equal distances keep the order the objects were listed in.
    std::vector<std::shared_ptr<Object3D>> twins;
    for (int i = 0; i < 8; ++i) {
        // The planes lie at z 0, where the ray starts, so the eight distances are all 0 and only
        // the list order can tell the hits apart.
        twins.push_back(plane());
    }
    hits = raycaster.intersectObjects(twins, false);
    ASSERT_EQ(hits.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(hits[i].object, twins[i].get());
    }
    Intersection a, b;
    a.distance = 1;
    b.distance = 1;
    // An equal pair gives 1, not 0, so ascSort by itself does not report a tie.
    EXPECT_EQ(Raycaster::ascSort(a, b), 1);
    b.distance = 2;
    EXPECT_EQ(Raycaster::ascSort(a, b), -1);
}

// A node that reports fixed hits, tagged by index in the order it found them.
class FixedHits : public Object3D {
public:
    explicit FixedHits(std::vector<double> distances) : distances_(std::move(distances)) {}
    // Ignores the raycaster, near and far included, so the distances reach the sorting step as
    // given, even NaN. Each hit points back at this node without owning it, so the node has to
    // outlive the hits.
    void raycast(Raycaster&, std::vector<Intersection>& intersects) override {
        for (size_t i = 0; i < distances_.size(); ++i) {
            Intersection hit;
            hit.distance = distances_[i];
            hit.setIndex(static_cast<int64_t>(i));
            hit.object = this;
            intersects.push_back(hit);
        }
    }

private:
    std::vector<double> distances_;
};

TEST(Raycaster, SortIsStableWithNaNLast) {
    const double nan = std::nan("");
    // Sorted, 0.5 at index 5 leads, the three 1s keep their order 2, 3, 6, then comes 3 at index
    // 0, and the NaNs at 1 and 4 end the list in their own order. NaN is neither less nor greater
    // than a number, so a bare < would not give a valid sort order.
    auto node = std::make_shared<FixedHits>(std::vector<double>{3, nan, 1, 1, nan, 0.5, 1});
    Raycaster raycaster;
    std::vector<int64_t> order;
    for (const auto& hit : raycaster.intersectObjects({node}, false)) {
        order.push_back(hit.index());
    }
    EXPECT_EQ(order, (std::vector<int64_t>{5, 2, 3, 6, 0, 1, 4}));
}

TEST(Intersection, FromJSONSetsThePresentKeys) {
    auto node = std::make_shared<Object3D>();
    // Vectors and faces travel in the map wrapped by kit::Value::of, while numbers and the node go
    // in directly. The local variable keeps the node alive, as the result has only a raw pointer
    // to it.
    const Intersection full = Intersection::fromJSON(
            kit::Map{{"distance", 2.5},
                     {"point", kit::Value::of(Vector3(1, 2, 3))},
                     {"index", 4},
                     {"face", kit::Value::of(Face::fromJSON(
                                      kit::Map{{"normal", kit::Value::of(Vector3(0, 1, 0))}}))},
                     {"object", node}});
    EXPECT_EQ(full.distance, 2.5);
    EXPECT_EQ(full.point, Vector3(1, 2, 3));
    EXPECT_EQ(full.index(), 4);
    ASSERT_TRUE(full.face);
    EXPECT_EQ(full.face->normal, Vector3(0, 1, 0));
    EXPECT_EQ(full.object, node.get());

    // A face key holding an empty value counts as no face, and keys left out keep their defaults.
    const Intersection empty = Intersection::fromJSON(kit::Map{{"face", kit::Value()}});
    EXPECT_FALSE(empty.face);
    EXPECT_FALSE(empty.hasIndex());
    EXPECT_EQ(empty.object, nullptr);
    EXPECT_EQ(Face::fromJSON(kit::Map{}).normal, Vector3(0, 0, 0));
    EXPECT_THROW(Intersection::fromJSON(kit::Map{{"face", kit::Value::of(Vector3())}}),
                 kit::TypeError);
}

} // namespace
} // namespace lib3d
