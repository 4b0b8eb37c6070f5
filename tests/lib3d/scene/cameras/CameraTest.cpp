/*
 * Checks camera behaviour through the matrices that callers read: the projection, its inverse, the
 * world matrix and the inverse of the world matrix. The table-driven tests push known points or
 * expected scales through a camera and compare within a tolerance, since the matrices are single
 * precision. The remaining tests fix the contract around them: both ways of updating world
 * transforms refresh the view matrix, a plain camera refuses to give lens values, and clone and
 * copy carry the projection over. The helpers at the top compare element by element with non-fatal
 * checks, so one failure doesn't hide the others.
 */
#include "lib3d/cameras/Camera.h"

#include "kit/Console.h"
#include "lib3d/cameras/OrthographicCamera.h"
#include "lib3d/cameras/PerspectiveCamera.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace lib3d {
namespace {

// Relies on a default-constructed Matrix4 being the identity. Multiplying a matrix by its supposed
// inverse and passing the result here is how the tests below prove an inverse.
void expectIdentity(const Matrix4& m, double tolerance) {
    const Matrix4 identity;
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(m.elements[i], identity.elements[i], tolerance) << "element " << i;
    }
}

Matrix4 product(const Matrix4& a, const Matrix4& b) {
    Matrix4 m;
    m.multiplyMatrices(a, b);
    return m;
}

void expectNear(const Vector3& v, const Vector3& expected, double tolerance) {
    EXPECT_NEAR(v.x, expected.x, tolerance);
    EXPECT_NEAR(v.y, expected.y, tolerance);
    EXPECT_NEAR(v.z, expected.z, tolerance);
}

// The corners of the view volume land on the corners of normalised device space.
TEST(Camera, ProjectionsMapTheViewVolumeOntoTheUnitCube) {
    // The corners are in camera space, where the view runs along -Z, so a near plane at 0.1 is z =
    // -0.1. In device space the near plane is z = -1 and the far plane z = +1.
    struct Case {
        std::string name;
        std::shared_ptr<Camera> camera;
        Vector3 nearTopRight;
        Vector3 farBottomLeft;
    };
    // The default perspective camera: top = 0.1 tan(25 deg) = 0.04663076581549986 at the near
    // plane.
    const double top = 0.04663076581549986;
    // Perspective corners grow with distance: the default far plane is 2000 / 0.1 = 20000 times as
    // far as the near one, hence the factor on top. With fov 90, aspect 2 and near 1, top is
    // tan(45 deg) = 1 and right is 2, and far 100 scales them to 200 and 100. The orthographic box
    // has the same extent at both depths, so its corners are just the left, right, top and bottom
    // arguments.
    const std::vector<Case> cases = {
            {"perspective default",
             std::make_shared<PerspectiveCamera>(),
             {top, top, -0.1},
             {-top * 20000, -top * 20000, -2000}},
            {"perspective 90 2 1 100",
             std::make_shared<PerspectiveCamera>(90, 2, 1, 100),
             {2, 1, -1},
             {-200, -100, -100}},
            {"orthographic",
             std::make_shared<OrthographicCamera>(-4, 2, 3, -1),
             {2, 3, -0.1},
             {-4, -1, -2000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy, because applyMatrix4 changes the vector in place and the cases are
        // const.
        Vector3 a = c.nearTopRight;
        a.applyMatrix4(c.camera->projectionMatrix);
        expectNear(a, Vector3(1, 1, -1), 1e-5);
        Vector3 b = c.farBottomLeft;
        b.applyMatrix4(c.camera->projectionMatrix);
        expectNear(b, Vector3(-1, -1, 1), 1e-4);
        expectIdentity(product(c.camera->projectionMatrixInverse, c.camera->projectionMatrix),
                       1e-4);
    }
}

// The extents read back from the single-precision projection: x scale 2n / (right - left), y
// scale 2n / (top - bottom), and centred offsets (right + left) / (right - left) = 0.
TEST(Camera, PerspectiveExtents) {
    struct Case {
        std::string name;
        std::shared_ptr<PerspectiveCamera> camera;
        double top;
        double right;
    };
    const double top = 0.04663076581549986; // 0.1 tan(25 deg)
    const std::vector<Case> cases = {
            {"defaults", std::make_shared<PerspectiveCamera>(), top, top},
            {"90 2 1 100", std::make_shared<PerspectiveCamera>(90, 2, 1, 100), 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& e = c.camera->projectionMatrix.elements;
        const double n = c.camera->near();
        // The volume is symmetric, so right - left is 2 * right and the scale comes down to n /
        // right. For the second case that gives e[0] = 1 / 2 = 0.5 and e[5] = 1 / 1 = 1. The
        // expected value is narrowed to float to match the stored precision.
        EXPECT_FLOAT_EQ(e[0], static_cast<float>(2 * n / (2 * c.right)));
        EXPECT_FLOAT_EQ(e[5], static_cast<float>(2 * n / (2 * c.top)));
        // Elements are column-major, so 8 and 9 are the x and y rows of the third column, where an
        // off-centre volume would leave its offset.
        EXPECT_EQ(e[8], 0);
        EXPECT_EQ(e[9], 0);
    }
}

// The parent is both moved and rotated, so a view matrix built from the camera's local transform
// alone would fail the identity check.
TEST(Camera, ViewMatrixFollowsEveryWorldUpdate) {
    auto parent = std::make_shared<Object3D>();
    parent->position().set(1, -2, 3);
    parent->rotateX(0.7);
    auto camera = std::make_shared<PerspectiveCamera>();
    parent->add(camera);
    camera->position().set(4, 5, -6);
    camera->lookAt(Vector3(0, 0, 0));

    // First route: updating the parent reaches the camera as its child, and the camera has to
    // refresh its inverse along the way.
    parent->updateMatrixWorld();
    expectIdentity(product(camera->matrixWorldInverse, camera->matrixWorld), 1e-5);
    // Guards the check above, which two untouched identity matrices would also pass.
    EXPECT_NE(camera->matrixWorld, Matrix4());

    camera->position().set(-7, 1, 2);
    // Second route: the camera is updated directly, parents included and children left out. An
    // inverse refreshed only in updateMatrixWorld would still belong to the old position here.
    camera->updateWorldMatrix(true, false);
    expectIdentity(product(camera->matrixWorldInverse, camera->matrixWorld), 1e-5);
    Vector3 origin;
    origin.setFromMatrixPosition(camera->matrixWorld);
    EXPECT_NE(origin, Vector3(0, 0, 0));
}

// With fov 90, aspect 1 and near 1 the near plane reaches from -1 to 1 in x and y. Seen from z = 5
// it lies at z = 5 - 1 = 4, so the device corner (1, 1, -1) becomes (1, 1, 4).
TEST(Camera, UnprojectTurnsDeviceCoordinatesIntoWorldPoints) {
    PerspectiveCamera camera(90, 1, 1, 100);
    camera.position().set(0, 0, 5);
    // Brings the new position into the world matrix, which the step from camera space to world
    // space depends on.
    camera.updateMatrixWorld();
    Vector3 nearCentre(0, 0, -1);
    expectNear(unproject(nearCentre, camera), Vector3(0, 0, 4), 1e-5);
    Vector3 nearCorner(1, 1, -1);
    expectNear(unproject(nearCorner, camera), Vector3(1, 1, 4), 1e-5);
}

// Asking a plain camera to update its projection logs one line and leaves the matrix alone,
// whereas asking for a lens value throws. Zoom, focus and film gauge are plain fields and can be
// read on any camera.
TEST(Camera, PlainCameraHasNoProjectionValues) {
    kit::ConsoleCapture capture;
    Camera camera;
    const Matrix4 before = camera.projectionMatrix;
    camera.updateProjectionMatrix();
    EXPECT_EQ(capture.lines(), std::vector<std::string>{" Camera.updateProjectionMatrix "});
    EXPECT_EQ(camera.projectionMatrix, before);
    EXPECT_THROW(camera.fov(), kit::StateError);
    EXPECT_THROW(camera.near(), kit::StateError);
    EXPECT_THROW(camera.left(), kit::StateError);
    EXPECT_THROW(camera.viewport(), kit::StateError);
    EXPECT_EQ(camera.zoom, 1);
    EXPECT_EQ(camera.focus, 10);
    EXPECT_EQ(camera.filmGauge, 35);
}

TEST(Camera, ClonesKeepTheProjectionAndChooseTheirKind) {
    struct Case {
        std::string name;
        std::shared_ptr<Camera> camera;
        bool recursive;
        std::string cloneType;
    };
    // The second row passes recursive false and still expects the child to be cloned, because a
    // plain camera ignores the flag.
    const std::vector<Case> cases = {
            {"perspective", std::make_shared<PerspectiveCamera>(60, 1.5, 0.5, 300), true,
             "PerspectiveCamera"},
            {"plain camera ignores recursive false", std::make_shared<Camera>(), false, "Camera"},
            {"orthographic", std::make_shared<OrthographicCamera>(-4, 2, 3, -1), true,
             "OrthographicCamera"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.camera->add(std::make_shared<Object3D>());
        c.camera->position().set(1, 2, 3);
        // Gives matrixWorldInverse a value other than the identity, so comparing it with the
        // clone's means something.
        c.camera->updateMatrixWorld();
        auto clone = std::dynamic_pointer_cast<Camera>(c.camera->clone(c.recursive));
        // Fatal on purpose: the lines below dereference the clone.
        ASSERT_TRUE(clone);
        EXPECT_EQ(clone->type, c.cloneType);
        EXPECT_EQ(clone->children().size(), 1u);
        EXPECT_EQ(clone->projectionMatrix, c.camera->projectionMatrix);
        EXPECT_EQ(clone->projectionMatrixInverse, c.camera->projectionMatrixInverse);
        EXPECT_EQ(clone->matrixWorldInverse, c.camera->matrixWorldInverse);
        // Lens values are read only on the kind that has them, since the accessors throw on a
        // camera without that lens.
        if (c.cloneType == "PerspectiveCamera") {
            EXPECT_EQ(clone->fov(), 60);
            EXPECT_EQ(clone->aspect(), 1.5);
        }
        if (c.cloneType == "OrthographicCamera") {
            EXPECT_EQ(clone->left(), -4);
            EXPECT_EQ(clone->bottom(), -1);
            // The box is its own: the clone recomputes to the same projection.
            clone->updateProjectionMatrix();
            EXPECT_EQ(clone->projectionMatrix, c.camera->projectionMatrix);
        }
    }
}

// The copy takes fov, aspect, near, far and the finished projection matrix, but zoom stays at the
// target's own 1.
TEST(Camera, PerspectiveCopyTakesTheLensWithoutRecomputing) {
    PerspectiveCamera source(60, 2, 1, 50);
    source.zoom = 2; // no operation recomputes from this, so the copy keeps the source's matrix
    source.updateProjectionMatrix();
    PerspectiveCamera target;
    target.copy(source, false);
    EXPECT_EQ(target.fov(), 60);
    EXPECT_EQ(target.aspect(), 2);
    EXPECT_EQ(target.near(), 1);
    EXPECT_EQ(target.far(), 50);
    EXPECT_EQ(target.zoom, 1);
    EXPECT_EQ(target.projectionMatrix, source.projectionMatrix);

    Object3D node;
    // Only another perspective camera is accepted as a source. A plain Camera is refused just like
    // an unrelated node, because it has no lens to take.
    EXPECT_THROW(target.copy(node), kit::TypeError);
    EXPECT_THROW(target.copy(Camera()), kit::TypeError);
}

} // namespace
} // namespace lib3d
