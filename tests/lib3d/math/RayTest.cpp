/*
 * Checks a ray, an origin with a unit direction, against points, boxes, triangles, segments and
 * spheres, and through operations called by name. Most rays run straight down the z axis, so
 * expected hits can be read off the coordinates. Queries that produce points write them into
 * vectors supplied by the caller; the box and triangle tests also return a pointer that is null on
 * a miss. Only the part of the line in front of the origin counts, and several cases place the
 * shape behind it to show this.
 */
#include "lib3d/math/Ray.h"

#include "lib3d/math/Box3.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/RayByName.h"
#include "lib3d/math/Sphere.h"
#include "lib3d/math/Vector3.h"

#include <cmath>
#include <gtest/gtest.h>

namespace lib3d::math {
namespace {

// Also the direction of a default ray, so the tests can use either.
const Vector3 kDown(0, 0, -1);

TEST(RayTest, DefaultRayPointsAndDistances) {
    Ray ray;
    EXPECT_EQ(ray.origin, Vector3(0, 0, 0));
    EXPECT_EQ(ray.direction, kDown);
    Vector3 target;
    EXPECT_EQ(ray.at(2, target), Vector3(0, 0, -2));
    // The point lies behind the origin, so the closest point is pinned there and the squared
    // distance is 1, not the 0 an endless line would give.
    EXPECT_EQ(ray.closestPointToPoint(Vector3(0, 0, 1), target), Vector3(0, 0, 0));
    EXPECT_EQ(ray.closestPointToPoint(Vector3(3, 0, -4), target), Vector3(0, 0, -4));
    EXPECT_EQ(ray.distanceSqToPoint(Vector3(0, 0, 1)), 1);
    // The closest point is (0, 0, -4), so the squared distance is 3 * 3 = 9.
    EXPECT_EQ(ray.distanceSqToPoint(Vector3(3, 0, -4)), 9);
}

TEST(RayTest, SetAndCopyNeverShareTheCallersVectors) {
    Vector3 origin(1, 2, 3), direction(0, 1, 0);
    Ray ray;
    ray.set(origin, direction);
    // Changing the caller's vector after set shows that the ray holds its own values; the copied
    // ray is tested the same way below.
    origin.x = 9;
    EXPECT_EQ(ray.origin, Vector3(1, 2, 3));
    Ray other;
    other.copy(ray);
    ray.origin.y = 7;
    EXPECT_EQ(other.origin, Vector3(1, 2, 3));
}

TEST(RayTest, ApplyMatrix4MovesTheOriginAndRenormalisesTheDirection) {
    Matrix4 m;
    m.makeScale(1, 1, 4);
    Matrix4 move;
    move.makeTranslation(1, 2, 3);
    m.premultiply(move);
    Ray ray(Vector3(1, 1, 1), kDown);
    ray.applyMatrix4(m);
    // The scale acts first: (1, 1, 1) becomes (1, 1, 4), and the move then gives (2, 3, 7).
    EXPECT_EQ(ray.origin, Vector3(2, 3, 7));
    // The scale stretches the direction to (0, 0, -4), and normalising brings back length 1. The
    // move has no effect on it.
    EXPECT_EQ(ray.direction, kDown);
}

TEST(RayTest, IntersectBox) {
    Box3 box;
    box.set(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    struct Case {
        Vector3 origin;
        bool hits;
        Vector3 point;
    };
    // From (0, 0, 5) the z faces are met at distances 4 and 6, and the nearer gives z = 1. From
    // the centre they lie at -1 and 1, so the entry is behind and the exit at z = -1 is returned.
    const Case cases[] = {
            {Vector3(0, 0, 5), true, Vector3(0, 0, 1)},
            {Vector3(0, 0, 0), true, Vector3(0, 0, -1)}, // inside: the exit point
            {Vector3(1, 0, 5), true, Vector3(1, 0, 1)},  // grazes x = 1, where 0 * infinity occurs
            {Vector3(0, 0, -5), false, Vector3()},       // the box is behind
            {Vector3(3, 0, 5), false, Vector3()},
    };
    for (const auto& c : cases) {
        // The number tells the origins apart in a failure message: (1, 0, 5) shows as 105 and (3,
        // 0, 5) as 305.
        SCOPED_TRACE(c.origin.x * 100 + c.origin.z);
        Ray ray(c.origin, kDown);
        Vector3 target(9, 9, 9);
        Vector3* hit = ray.intersectBox(box, target);
        EXPECT_EQ(hit != nullptr, c.hits);
        EXPECT_EQ(ray.intersectsBox(box), c.hits);
        if (hit) {
            // A hit returns the address of the caller's own vector, so the result lives as long as
            // target does.
            EXPECT_EQ(hit, &target);
            EXPECT_EQ(target, c.point);
        }
    }
}

TEST(RayTest, IntersectTriangleHonoursWindingAndCulling) {
    // The corners run counter-clockwise as seen from positive z, so the front face looks towards
    // the ray.
    const Vector3 a(-1, -1, 0), b(1, -1, 0), c(0, 1, 0);
    Ray ray(Vector3(0, 0, 5), kDown);
    Vector3 target;
    for (bool cull : {false, true}) {
        SCOPED_TRACE(cull);
        ASSERT_NE(ray.intersectTriangle(a, b, c, cull, target), nullptr);
        EXPECT_EQ(target, Vector3(0, 0, 0));
    }
    // Corners a, c, b run clockwise as seen from the ray: the back face.
    EXPECT_NE(ray.intersectTriangle(a, c, b, false, target), nullptr);
    EXPECT_EQ(ray.intersectTriangle(a, c, b, true, target), nullptr);

    // Parallel to the plane, behind the origin, outside, and exactly through a corner.
    EXPECT_EQ(Ray(Vector3(-5, 0, 0), Vector3(1, 0, 0)).intersectTriangle(a, b, c, false, target),
              nullptr);
    EXPECT_EQ(Ray(Vector3(0, 0, -5), kDown).intersectTriangle(a, b, c, false, target), nullptr);
    // At y = 0 the edge from b to c stands at x = 0.5, so x = 2 passes outside.
    EXPECT_EQ(Ray(Vector3(2, 0, 5), kDown).intersectTriangle(a, b, c, false, target), nullptr);
    // Edges and corners belong to the triangle, even with culling on.
    ASSERT_NE(Ray(Vector3(1, -1, 5), kDown).intersectTriangle(a, b, c, true, target), nullptr);
    EXPECT_EQ(target, Vector3(1, -1, 0));
}

TEST(RayTest, DistanceToSegment) {
    Ray ray;
    Vector3 onRay, onSegment;
    // Parallel: pinned at the segment end further along the ray.
    EXPECT_EQ(ray.distanceSqToSegment(Vector3(1, 0, -5), Vector3(1, 0, 5), onRay, onSegment), 1);
    // Every depth from 0 to -5 is equally near, one unit away, so this pins down which of the
    // equal pairs is returned.
    EXPECT_EQ(onRay, Vector3(0, 0, -5));
    EXPECT_EQ(onSegment, Vector3(1, 0, -5));
    // Crossing: both closest points interior.
    EXPECT_EQ(ray.distanceSqToSegment(Vector3(-1, 0, -3), Vector3(1, 0, -3), onRay, onSegment), 0);
    EXPECT_EQ(onRay, Vector3(0, 0, -3));
    EXPECT_EQ(onSegment, Vector3(0, 0, -3));
    // Behind the origin: the ray end is pinned at the origin.
    EXPECT_EQ(ray.distanceSqToSegment(Vector3(-1, 2, 3), Vector3(1, 2, 3), onRay, onSegment), 13);
    // The nearest segment point (0, 2, 3) is 2 * 2 + 3 * 3 = 13 from the origin, squared.
    EXPECT_EQ(onRay, Vector3(0, 0, 0));
    EXPECT_EQ(onSegment, Vector3(0, 2, 3));
    // Beyond the segment's end: pinned at that end.
    EXPECT_EQ(ray.distanceSqToSegment(Vector3(2, 0, -4), Vector3(4, 0, -4), onRay, onSegment), 4);
    EXPECT_EQ(onRay, Vector3(0, 0, -4));
    EXPECT_EQ(onSegment, Vector3(2, 0, -4));
    // A segment of zero length has no direction.
    EXPECT_TRUE(std::isnan(
            ray.distanceSqToSegment(Vector3(1, 1, 1), Vector3(1, 1, 1), onRay, onSegment)));
}

TEST(RayTest, IntersectsSphereSquaresTheRadius) {
    Ray ray;
    EXPECT_TRUE(ray.intersectsSphere(Sphere(Vector3(0, 0, -10), 1)));
    // Squaring drops the sign, so a radius of -1, which a new sphere has, is hit like a radius of
    // 1.
    EXPECT_TRUE(ray.intersectsSphere(Sphere(Vector3(0, 0, -10), -1)));
    ray.origin.set(2, 0, 0);
    EXPECT_FALSE(ray.intersectsSphere(Sphere(Vector3(0, 0, -10), 1)));
    // The squared distance 4 equals the squared radius 4: touching counts as a hit.
    EXPECT_TRUE(ray.intersectsSphere(Sphere(Vector3(0, 0, -10), 2)));
}

TEST(RayTest, OperationsByNameCheckTheirArguments) {
    Ray ray;
    kit::List setArgs{kit::Value::of(Vector3(1, 2, 3)), kit::Value::of(Vector3(1, 0, 0))};
    invoke(ray, "set", setArgs);
    EXPECT_EQ(ray, Ray(Vector3(1, 2, 3), Vector3(1, 0, 0)));
    Matrix4 move;
    move.makeTranslation(1, 0, 0);
    kit::List applyArgs{kit::Value::of(move)};
    invoke(ray, "applyMatrix4", applyArgs);
    EXPECT_EQ(ray.origin, Vector3(2, 2, 3));
    kit::List none;
    EXPECT_EQ(*invoke(ray, "clone", none).get<Ray>(), ray);
    // The first argument is valid and the second is not. The origin checked at the end would be
    // zero if set stored arguments before checking them all.
    kit::List bad{kit::Value::of(Vector3()), kit::Value(1)};
    EXPECT_THROW(invoke(ray, "set", bad), kit::TypeError);
    EXPECT_THROW(invoke(ray, "at", none), kit::TypeError);
    EXPECT_EQ(ray.origin, Vector3(2, 2, 3));
}

} // namespace
} // namespace lib3d::math
