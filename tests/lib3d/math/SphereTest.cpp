/*
 * Checks a sphere's empty state, its list form, its change under a matrix and its operations by
 * name. A new sphere has the radius -1, which marks it as empty, and the matrix operation treats
 * that value like any other.
 */
#include "lib3d/math/Sphere.h"

#include "lib3d/math/Matrix4.h"
#include "lib3d/math/SphereByName.h"
#include "lib3d/math/Vector3.h"

#include <gtest/gtest.h>

namespace lib3d::math {
namespace {

TEST(SphereTest, NewSphereIsEmptyAndItsJsonHoldsReals) {
    Sphere sphere;
    EXPECT_EQ(sphere.center, Vector3(0, 0, 0));
    EXPECT_EQ(sphere.radius, -1);
    kit::List json = sphere.toJSON();
    EXPECT_EQ(kit::Value(json), kit::Value(kit::List{0.0, 0.0, 0.0, -1.0}));
    // Equal numbers alone would not show whether the list holds integers or reals, so the kind of
    // each entry is checked too.
    for (const auto& v : json) {
        EXPECT_TRUE(v.isDouble());
    }
}

TEST(SphereTest, ApplyMatrix4MovesTheCentreAndScalesByTheLargestAxis) {
    Matrix4 m;
    m.makeScale(2, 3, 1);
    Matrix4 move;
    move.makeTranslation(1, 2, 3);
    m.premultiply(move);

    Sphere sphere(Vector3(1, 1, 1), 2);
    sphere.applyMatrix4(m);
    // The centre is scaled to (2, 3, 1) and then moved to (3, 5, 4). The radius takes the largest
    // factor: 2 * 3 = 6.
    EXPECT_EQ(sphere.center, Vector3(3, 5, 4));
    EXPECT_EQ(sphere.radius, 6);

    // The empty marker is carried through, not tested.
    Sphere empty;
    empty.applyMatrix4(m);
    EXPECT_EQ(empty.radius, -3);
}

TEST(SphereTest, OperationsByNameCheckTheirArguments) {
    Sphere sphere;
    kit::List setArgs{kit::Value::of(Vector3(1, 2, 3)), kit::Value(4)};
    invoke(sphere, "set", setArgs);
    EXPECT_EQ(sphere, Sphere(Vector3(1, 2, 3), 4));
    kit::List none;
    EXPECT_EQ(*invoke(sphere, "clone", none).get<Sphere>(), sphere);
    // The centre is valid and the radius is text, so the unchanged sphere below shows that nothing
    // was stored before both were checked.
    kit::List badRadius{kit::Value::of(Vector3()), kit::Value("4")};
    EXPECT_THROW(invoke(sphere, "set", badRadius), kit::TypeError);
    kit::List badCopy{kit::Value::of(Vector3())};
    EXPECT_THROW(invoke(sphere, "copy", badCopy), kit::TypeError);
    EXPECT_EQ(sphere, Sphere(Vector3(1, 2, 3), 4));
}

} // namespace
} // namespace lib3d::math
