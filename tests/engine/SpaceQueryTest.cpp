// World space: conversions, the three query copies of a terrain loaded from OBJ text, surface
// heights and the three-ray rule, wall distances and roof heights.
#include "EngineFixture.h"
#include "engine/Space.h"
#include "kit/Errors.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace engine::testing {
namespace {

// Two ground tiles (heights 0 and 2), a stair piece that is ground and wall at once, a wall facing
// -x at x = 5, a roof over the high tile at height 3 (seen from below), a tree and two pieces whose
// capitalised names match nothing.
std::string terrainText() {
    int v = 1;
    std::string text;
    text += objSquare("surface_low", 0, 0, 10, 10, 0, true, v);
    text += objSquare("surface_high", 10, 0, 20, 10, 2, true, v);
    text += objSquare("stairs_surface_wall", 20, 0, 30, 10, 1, true, v);
    // The wall: scene x = 5 from scene z 0 to -10, height 0 to 5, facing -x.
    text += "o wall\nv 5 0 0\nv 5 0 -10\nv 5 5 -10\nv 5 5 0\n";
    text += "f " + std::to_string(v) + " " + std::to_string(v + 2) + " " + std::to_string(v + 1) +
            "\nf " + std::to_string(v) + " " + std::to_string(v + 3) + " " + std::to_string(v + 2) +
            "\n";
    v += 4;
    text += objSquare("roof", 10, 0, 20, 10, 3, false, v);
    text += objSquare("tree", 0, 0, 10, 10, 1.5, true, v);
    text += objSquare("Roofing", 0, 0, 10, 10, 4, false, v);
    text += objSquare("Surface_grass", 30, 0, 40, 10, 7, true, v);
    return text;
}

std::vector<std::string> childNames(const lib3d::Object3D& group) {
    std::vector<std::string> names;
    for (const auto& child : group.children()) {
        names.push_back(child->name);
    }
    return names;
}

class SpaceQueries : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        terrain = parseObj(terrainText());
        scene->add(terrain);
        initCamera(10);
        Space::init(terrain, scene);
    }
    std::shared_ptr<lib3d::Object3D> terrain;
};

TEST(SpaceConversions, WorldAndScenePoints) {
    const auto a = Space::localToWorld(1, 2, 3);
    EXPECT_EQ(a, lib3d::Vector3(1, -3, 2));
    const auto b = Space::worldToLocal(2.5, 1.3, 7.4);
    EXPECT_EQ(b, lib3d::Vector3(2.5, 7.4, -1.3));
    lib3d::Object3D obj;
    obj.position().set(4, 5, 6);
    EXPECT_EQ(Space::localToWorldObj(obj), lib3d::Vector3(4, -6, 5));
}

TEST_F(EngineTest, QueriesBeforeInitFailNamingTheOperation) {
    const std::vector<std::pair<std::string, std::function<void()>>> rows = {
            {"Space.localIntersectSurface", [] { Space::localIntersectSurface(0, 0); }},
            {"Space.worldIntersectSurface", [] { Space::worldIntersectSurface(0, 0); }},
            {"Space.wallIntersectDistance", [] { Space::wallIntersectDistance(0, 0, 0, 1, 1, 1); }},
            {"Space.distanceWall", [] { Space::distanceWall(0, 0, 0); }},
            {"Space.roofInteresectDistance", [] { Space::roofInteresectDistance(0, 0, 0); }},
            {"Space.withinWorld", [] { Space::withinWorld(0, 0); }},
            {"Space.worldToLocalSurfaceObj",
             [] { Space::worldToLocalSurfaceObj(std::make_shared<lib3d::Object3D>(), 0, 0, 0); }},
    };
    for (const auto& [name, call] : rows) {
        SCOPED_TRACE(name);
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const kit::StateError& e) {
            EXPECT_EQ(std::string(e.what()), name + " before Space.init");
        }
    }
    // The camera's rotation needs the scene camera.
    try {
        Camera::setTurn(10);
        ADD_FAILURE() << "no error";
    } catch (const kit::StateError& e) {
        EXPECT_EQ(std::string(e.what()), "Camera.updateCamera before Camera.init");
    }
    // Space ready, camera not: the surface query reads the camera's height.
    Space::init(std::make_shared<lib3d::Group>(), scene);
    try {
        Space::localIntersectSurface(0, 0);
        ADD_FAILURE() << "no error";
    } catch (const kit::StateError& e) {
        EXPECT_EQ(std::string(e.what()), "Space.localIntersectSurface before Camera.init");
    }
}

TEST_F(SpaceQueries, InitKeepsTheRightPiecesInEachCopy) {
    using Names = std::vector<std::string>;
    ASSERT_EQ(Space::surfaces().size(), 1u);
    EXPECT_EQ(childNames(*Space::surfaces()[0]),
              (Names{"surface_low", "surface_high", "stairs_surface_wall"}));
    EXPECT_EQ(childNames(*Space::walls()), (Names{"stairs_surface_wall", "wall"}));
    EXPECT_EQ(childNames(*Space::roof()), (Names{"roof"}));
    // The copies are not in the scene, and the terrain keeps every piece.
    EXPECT_EQ(scene->children().size(), 1u);
    EXPECT_EQ(Space::surfaces()[0]->parent(), nullptr);
    EXPECT_EQ(Space::walls()->parent(), nullptr);
    EXPECT_EQ(Space::roof()->parent(), nullptr);
    EXPECT_EQ(terrain->children().size(), 8u);
    EXPECT_NE(Space::surfaces()[0]->children()[0].get(), terrain->children()[0].get());
}

TEST_F(SpaceQueries, SurfaceHeights) {
    struct Row {
        double x, y, height;
    };
    // World points: the tree over the low tile and the capitalised ground are not ground.
    const Row rows[] = {{5, 5, 0},   {15, 5, 2},   {25, 5, 1},   {35, 5, 0},
                        {50, 50, 0}, {12, 9.5, 2}, {0.5, 0.5, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y));
        EXPECT_EQ(Space::worldIntersectSurface(r.x, r.y), r.height);
        EXPECT_EQ(Space::localIntersectSurface(r.x, -r.y), r.height);
    }
    const auto p = Space::worldToLocalSurface(15, 2, 0.5);
    EXPECT_EQ(p, lib3d::Vector3(15, 2.5, -2));
    auto obj = std::make_shared<lib3d::Object3D>();
    Space::worldToLocalSurfaceObj(obj, 25, 3, 0.25);
    EXPECT_EQ(obj->position(), lib3d::Vector3(25, 1.25, -3));
    obj->position().set(15, 40, -5);
    Space::objUpSurface(obj, 0.15);
    EXPECT_EQ(obj->position(), lib3d::Vector3(15, 2.15, -5));
}

// The ground pieces cover world x 0..30 and y 0..10; the capitalised piece beyond is no ground.
TEST_F(SpaceQueries, TheWorldsExtentIsTheGroundPiecesRectangle) {
    struct Row {
        double x, y;
        bool within;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Row rows[] = {{5, 5, true},
                        {0, 0, true},
                        {30, 10, true},
                        {25, 9.9, true},
                        {30.5, 5, false},
                        {35, 5, false},
                        {-0.5, 5, false},
                        {5, 10.5, false},
                        {5, -0.1, false},
                        {500, -500, false},
                        {1e308, -1e308, false},
                        {inf, 5, false},
                        {5, std::nan(""), false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y));
        EXPECT_EQ(Space::withinWorld(r.x, r.y), r.within);
    }
}

TEST_F(EngineTest, ThreeRaysFollowTheCamerasHeight) {
    struct Row {
        double surface, camera, expected;
    };
    const Row rows[] = {{25, 10, 25}, {35, 10, 0}, {4, 4, 4}, {4, 3.8, 4}, {4, 10, 4}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.surface) + " camera " + std::to_string(r.camera));
        int v = 1;
        auto flat = parseObj(objSquare("surface", -10, -10, 10, 10, r.surface, true, v));
        initCamera(r.camera);
        Space::init(flat, scene);
        EXPECT_EQ(Space::localIntersectSurface(1, -2), r.expected);
        if (r.surface == 4 && r.camera >= 4) {
            EXPECT_EQ(Space::worldToLocalSurface(1, 2, 0.5), lib3d::Vector3(1, 4.5, -2));
        }
    }
}

TEST_F(SpaceQueries, WallDistanceAlongAMovement) {
    // Moving +x towards the wall at x = 5: one unit to go.
    EXPECT_DOUBLE_EQ(Space::wallIntersectDistance(4, 1, -5, 3, 1, -5), 1);
    // The direction's length does not scale the distance.
    EXPECT_DOUBLE_EQ(Space::wallIntersectDistance(4, 1, -5, 3.9, 1, -5), 1);
    // Away from it, beside it, and standing still: no wall.
    EXPECT_EQ(Space::wallIntersectDistance(4, 1, -5, 5, 1, -5), -1);
    EXPECT_EQ(Space::wallIntersectDistance(4, 1, -15, 3, 1, -15), -1);
    EXPECT_EQ(Space::wallIntersectDistance(4, 1, -5, 4, 1, -5), -1);
    // From the camera, 0.005 below its eye, along the move from the previous position.
    camera->position().set(4.7, 1, -5);
    EXPECT_NEAR(Space::distanceWall(4.5, 0.995, -5), 0.3, 1e-12);
    EXPECT_EQ(Space::distanceWall(4.9, 0.995, -5), -1);
}

TEST_F(SpaceQueries, WallDistanceIsAWorldDistanceWhateverTheStepsLength) {
    // From (0, 1, -5) towards the wall at x = 5: long, short and slanting steps all answer the
    // straight distance to the hit, so a long step cannot pass through the wall.
    struct Row {
        double dx, dy, dz;
        double distance;
    };
    const double slant = 5 * std::sqrt(1.01);
    for (const Row& row : {Row{1, 0, 0, 5}, Row{10, 0, 0, 5}, Row{100, 0, 0, 5}, Row{0.01, 0, 0, 5},
                           Row{10, 1, 0, slant}, Row{10, 0, -1, slant}, Row{-10, 1, 0, -1}}) {
        SCOPED_TRACE(::testing::Message() << row.dx << " " << row.dy << " " << row.dz);
        EXPECT_NEAR(Space::wallIntersectDistance(0, 1, -5, -row.dx, 1 - row.dy, -5 - row.dz),
                    row.distance, 1e-9);
    }
}

TEST_F(SpaceQueries, RoofHeights) {
    // Under the roof over the high tile (seen from below); none over the low one.
    EXPECT_EQ(Space::roofInteresectDistance(15, 2.15, -5), 3);
    EXPECT_EQ(Space::roofInteresectDistance(5, 0.15, -5), -1);
    EXPECT_EQ(Space::roofInteresectDistance(15, 3.5, -5), -1);
}

TEST_F(EngineTest, RoofHeightsBelowZeroAndFromAbove) {
    int v = 1;
    std::string text = objSquare("roof_cellar", 0, 0, 10, 10, -0.5, false, v);
    text += objSquare("roof_deck", 20, 0, 30, 10, 1, true, v);
    initCamera(10);
    Space::init(parseObj(text), scene);
    // A negative roof height is answered as it is (and reads as no roof above 0).
    EXPECT_EQ(Space::roofInteresectDistance(5, -2, -5), -0.5);
    // A deck facing up is found by the second ray, from 1.5 above the point.
    EXPECT_EQ(Space::roofInteresectDistance(25, 0, -5), 1);
    EXPECT_EQ(Space::roofInteresectDistance(25, -0.6, -5), -1);
}

} // namespace
} // namespace engine::testing
