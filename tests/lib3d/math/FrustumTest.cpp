/*
 * Checks how Frustum derives six planes from a projection matrix and uses them to cull spheres. A
 * point's signed distance to a plane is the dot product with the normal plus the constant,
 * positive on the inner side, and a sphere is rejected once that distance falls below minus its
 * radius for some plane. The tests go from the identity matrix, where distances can be worked out
 * by hand, to a perspective matrix, and end with the JSON, copy and by-name forms.
 */
#include "lib3d/math/Frustum.h"

#include "lib3d/math/FrustumByName.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Vector3.h"

#include <cmath>
#include <gtest/gtest.h>

namespace lib3d::math {
namespace {

TEST(FrustumTest, IdentityGivesTheUnitCubeFacingInward) {
    Frustum frustum;
    frustum.setFromProjectionMatrix(Matrix4());
    // The order of the planes is part of the check. The first, normal (-1, 0, 0) with constant 1,
    // stands for 1 - x >= 0, so the inside is x <= 1; the second gives x >= -1, and so on for y
    // and z.
    const Vector3 normals[] = {Vector3(-1, 0, 0), Vector3(1, 0, 0),  Vector3(0, 1, 0),
                               Vector3(0, -1, 0), Vector3(0, 0, -1), Vector3(0, 0, 1)};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frustum.planes[i].normal, normals[i]);
        EXPECT_EQ(frustum.planes[i].constant, 1);
    }
}

TEST(FrustumTest, SphereTestRejectsOnlyWhollyOutside) {
    Frustum frustum;
    frustum.setFromProjectionMatrix(Matrix4());
    struct Case {
        Vector3 center;
        double radius;
        bool expected;
    };
    // At x = 2 the distance to the first plane is -2 + 1 = -1. Radius 1 is kept because -1 < -1 is
    // false, while radius 0.999 is rejected because -1 < -0.999.
    const Case cases[] = {
            {Vector3(2, 0, 0), 1, true}, // touches from outside: d = -radius
            {Vector3(2, 0, 0), 0.999, false},
            {Vector3(0, 0, 0), 0.1, true},
            {Vector3(0, 0, -3), 1.5, false},
            {Vector3(0, 0, 5), std::nan(""), true}, // a NaN never rejects
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.center.z + c.center.x);
        EXPECT_EQ(frustum.intersectsSphere(Sphere(c.center, c.radius)), c.expected);
    }
}

TEST(FrustumTest, PerspectiveFrustumCullsBehindNearAndBeyondFar) {
    Matrix4 projection;
    // With near 1 and edges at +-1 the sides open at 45 degrees, so at z = -50 the volume reaches
    // x = 50.
    projection.makePerspective(-1, 1, 1, -1, 1, 100);
    Frustum frustum;
    frustum.setFromProjectionMatrix(projection);
    EXPECT_TRUE(frustum.intersectsSphere(Sphere(Vector3(0, 0, -50), 0.1)));
    EXPECT_FALSE(frustum.intersectsSphere(Sphere(Vector3(0, 0, -200), 1)));
    EXPECT_FALSE(frustum.intersectsSphere(Sphere(Vector3(0, 0, 0.5), 0.1)));
    EXPECT_FALSE(frustum.intersectsSphere(Sphere(Vector3(60, 0, -50), 1)));
    // The centre is 10 past the edge along x, but the slanted plane is only 10 / sqrt(2) = 7.07
    // away, so radius 8 reaches it and radius 1 does not.
    EXPECT_TRUE(frustum.intersectsSphere(Sphere(Vector3(60, 0, -50), 8)));
}

TEST(FrustumTest, JsonCopyAndByName) {
    Frustum frustum;
    kit::List json = frustum.toJSON();
    ASSERT_EQ(json.size(), 6u);
    for (const auto& plane : json) {
        // A plane is written as four numbers, the normal followed by the constant. A new frustum
        // holds six equal planes with normal (1, 0, 0) and constant 0.
        EXPECT_EQ(plane, kit::Value(kit::List{1.0, 0.0, 0.0, 0.0}));
    }
    Frustum identity;
    identity.setFromProjectionMatrix(Matrix4());
    frustum.copy(identity);
    EXPECT_EQ(frustum, identity);

    kit::List none;
    kit::Value copy = invoke(frustum, "clone", none);
    EXPECT_EQ(*copy.get<Frustum>(), identity);
    kit::List badCopy{kit::Value::of(Matrix4())};
    EXPECT_THROW(invoke(frustum, "copy", badCopy), kit::TypeError);
    // By name this throws even for a Matrix4, the kind that the direct method takes.
    EXPECT_THROW(invoke(frustum, "setFromProjectionMatrix", badCopy), kit::TypeError);
}

} // namespace
} // namespace lib3d::math
