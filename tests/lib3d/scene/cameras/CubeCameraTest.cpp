/*
 * Drives a cube camera against a fake renderer and checks how it aims its six face cameras and
 * what it does to the renderer's state. The fake turns each call into a line of text holding the
 * state at that moment, so one comparison of the log covers both the order of calls and the
 * settings in force. Updating borrows the renderer: it switches target, tone mapping, XR and
 * mipmaps for the faces and has to hand them back, even when a render throws. The fake needs its
 * cube target and cube camera set before a face is rendered, which UpdateRig takes care of.
 */
#include "lib3d/cameras/CubeCamera.h"

#include "kit/Console.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/scenes/Scene.h"
#include "lib3d/textures/Texture.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace lib3d {
namespace {

// Reports itself as a cube target, which the cube camera requires before it builds its faces; a
// plain RenderTarget is turned down in a test below.
class FakeCubeTarget : public RenderTarget {
public:
    FakeCubeTarget() : RenderTarget(std::make_shared<CubeTexture>()) {}
    bool isCubeRenderTarget() const override { return true; }
};

// Logs every call with the state the cube camera is responsible for at that moment.
class RecordingRenderer : public RendererServices {
public:
    // Acts as the renderer's bound target: setRenderTarget replaces it and getRenderTarget returns
    // it, so a test can see what was left bound at the end.
    std::shared_ptr<RenderTarget> current;
    // Compared by pointer to name a target in the log, and dereferenced in render for its texture,
    // so it must be set before the first render.
    std::shared_ptr<RenderTarget> cubeTarget;
    // Not owned. It must be set before render is called and outlive the renderer's use of it.
    const CubeCamera* cube = nullptr;
    std::vector<std::string> log;
    int throwOnRender = -1; // the face whose render throws, or -1

    std::shared_ptr<RenderTarget> getRenderTarget() override {
        log.push_back("get");
        return current;
    }
    void setRenderTarget(std::shared_ptr<RenderTarget> target, int face, int level) override {
        // Null is tested first, so a null target isn't logged as "cube" while cubeTarget is still
        // unset.
        const std::string name = !target ? "null" : target == cubeTarget ? "cube" : "other";
        log.push_back("set " + name + " " + std::to_string(face) + " " + std::to_string(level) +
                      " tone " + std::to_string(toneMapping) + " xr " +
                      (xr.enabled ? "on" : "off"));
        current = std::move(target);
    }
    void render(const std::shared_ptr<Object3D>& scene,
                const std::shared_ptr<Camera>& camera) override {
        // Stays "?" when the camera is none of the six faces, which makes a wrong camera visible
        // in the log.
        std::string which = "?";
        for (int i = 0; i < 6; ++i) {
            if (camera == cube->face(i)) {
                which = std::to_string(i);
            }
        }
        // Logged before the throw below, so a failing face still leaves its line.
        log.push_back("render " + scene->type + " face " + which + " mipmaps " +
                      (cubeTarget->texture->generateMipmaps ? "on" : "off"));
        // The default -1 becomes "-1", which matches neither a face number nor "?", so nothing
        // throws unless a test asks for it.
        if (which == std::to_string(throwOnRender)) {
            throw std::runtime_error("render failed");
        }
    }
};

Vector3 lookDirection(const Object3D& camera) {
    // The camera looks along its local -Z axis.
    const auto& e = camera.matrixWorld.elements;
    // Elements 8 to 10 are the third column of the column-major matrix, the local +Z axis in world
    // space, hence the minus signs.
    return Vector3(-e[8], -e[9], -e[10]);
}

// The second column is the local +Y axis in world space.
Vector3 upAxis(const Object3D& camera) {
    const auto& e = camera.matrixWorld.elements;
    return Vector3(e[4], e[5], e[6]);
}

void expectNear(const Vector3& v, const Vector3& expected) {
    EXPECT_NEAR(v.x, expected.x, 1e-6);
    EXPECT_NEAR(v.y, expected.y, 1e-6);
    EXPECT_NEAR(v.z, expected.z, 1e-6);
}

TEST(CubeCamera, FaceCamerasLookAlongTheSixAxes) {
    auto target = std::make_shared<FakeCubeTarget>();
    auto cube = std::make_shared<CubeCamera>(1, 10, target);
    EXPECT_EQ(cube->type, "CubeCamera");
    EXPECT_EQ(cube->renderTarget, target);
    // An off-origin position shows that the faces move with the cube camera while their directions
    // stay on the axes.
    cube->position().set(3, -2, 7);
    cube->updateMatrixWorld();

    struct Face {
        Vector3 look;
        Vector3 up;
    };
    // The order is +X, -X, +Y, -Y, +Z, -Z, and the index is also the face number passed to
    // setRenderTarget. Up is -Y for the four side faces. The two Y faces look along that very
    // axis, so they take +Z and -Z instead.
    const std::vector<Face> faces = {{{1, 0, 0}, {0, -1, 0}}, {{-1, 0, 0}, {0, -1, 0}},
                                     {{0, 1, 0}, {0, 0, 1}},  {{0, -1, 0}, {0, 0, -1}},
                                     {{0, 0, 1}, {0, -1, 0}}, {{0, 0, -1}, {0, -1, 0}}};
    ASSERT_EQ(cube->children().size(), 6u);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const auto& camera = cube->face(i);
        EXPECT_EQ(cube->children()[i], camera);
        EXPECT_EQ(camera->parent(), cube.get());
        EXPECT_EQ(camera->fov(), 90);
        EXPECT_EQ(camera->aspect(), 1);
        EXPECT_EQ(camera->near(), 1);
        EXPECT_EQ(camera->far(), 10);
        expectNear(lookDirection(*camera), faces[i].look);
        expectNear(upAxis(*camera), faces[i].up);
        Vector3 p;
        p.setFromMatrixPosition(camera->matrixWorld);
        expectNear(p, Vector3(3, -2, 7));
    }
    EXPECT_EQ(cube->cameraPY(), cube->face(2));
    EXPECT_EQ(cube->cameraNZ(), cube->face(5));
}

// A wrong target doesn't throw in the constructor; it logs and leaves a cube camera without
// children. Using it then throws, and the empty log shows that update gives up before it touches
// the renderer.
TEST(CubeCamera, WithoutACubeTargetItMakesNoFaces) {
    kit::ConsoleCapture capture;
    auto cube = std::make_shared<CubeCamera>(1, 10, std::make_shared<RenderTarget>());
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"LIB3D.CubeCamera: The constructor now expects an "
                                       "instance of WebGLCubeRenderTarget as third parameter."});
    EXPECT_TRUE(cube->children().empty());
    EXPECT_THROW(cube->cameraPX(), kit::StateError);
    RecordingRenderer renderer;
    EXPECT_THROW(cube->update(renderer, std::make_shared<Scene>()), kit::StateError);
    EXPECT_TRUE(renderer.log.empty());
}

// A cube camera and a renderer whose state differs from what the faces are drawn with: another
// target current, tone mapping 4, XR on, mipmaps wanted.
struct UpdateRig {
    // Declared before the cube camera, whose initialiser uses it; members are initialised in
    // declaration order.
    std::shared_ptr<FakeCubeTarget> target = std::make_shared<FakeCubeTarget>();
    std::shared_ptr<CubeCamera> cube = std::make_shared<CubeCamera>(1, 10, target);
    std::shared_ptr<RenderTarget> earlier = std::make_shared<RenderTarget>();
    RecordingRenderer renderer;

    UpdateRig() {
        renderer.cubeTarget = target;
        renderer.cube = cube.get();
        renderer.current = earlier;
        renderer.toneMapping = 4;
        renderer.xr.enabled = true;
        target->texture->generateMipmaps = true;
    }
};

TEST(CubeCamera, UpdateDrawsSixFacesAndRestoresTheRenderer) {
    UpdateRig rig;
    auto& [target, cube, earlier, renderer] = rig;
    // The world matrix is deliberately not updated here, so the position check at the end depends
    // on update doing it.
    cube->position().set(0, 5, 0);

    cube->update(renderer, std::make_shared<Scene>());

    // Mipmaps are off for faces 0 to 4 and back on for face 5, so they are built once, when the
    // cube is complete. The last line still shows tone 0 and XR off: the earlier target is bound
    // again before those two settings are restored.
    const std::vector<std::string> expected = {
            "get",
            "set cube 0 0 tone 0 xr off",
            "render Scene face 0 mipmaps off",
            "set cube 1 0 tone 0 xr off",
            "render Scene face 1 mipmaps off",
            "set cube 2 0 tone 0 xr off",
            "render Scene face 2 mipmaps off",
            "set cube 3 0 tone 0 xr off",
            "render Scene face 3 mipmaps off",
            "set cube 4 0 tone 0 xr off",
            "render Scene face 4 mipmaps off",
            "set cube 5 0 tone 0 xr off",
            "render Scene face 5 mipmaps on",
            "set other 0 0 tone 0 xr off",
    };
    EXPECT_EQ(renderer.log, expected);
    EXPECT_EQ(renderer.current, earlier);
    EXPECT_EQ(renderer.toneMapping, 4);
    EXPECT_TRUE(renderer.xr.enabled);
    EXPECT_TRUE(target->texture->generateMipmaps);
    EXPECT_TRUE(target->texture->needsPMREMUpdate);
    // A cube camera without parent updates its own world matrix (and its faces') first.
    Vector3 p;
    p.setFromMatrixPosition(cube->cameraNX()->matrixWorld);
    EXPECT_EQ(p, Vector3(0, 5, 0));
}

TEST(CubeCamera, AFailingRenderLeavesTheRendererAndTextureAsTheyWere) {
    // Face 0 fails with nothing drawn and face 3 halfway, both while mipmaps are switched off.
    // Face 5 fails after they are on again. The texture isn't marked for a PMREM update in any of
    // these cases, as the cube is incomplete.
    for (const int failing : {0, 3, 5}) {
        SCOPED_TRACE(failing);
        UpdateRig rig;
        auto& [target, cube, earlier, renderer] = rig;
        renderer.throwOnRender = failing;
        EXPECT_THROW(cube->update(renderer, std::make_shared<Scene>()), std::runtime_error);
        EXPECT_EQ(renderer.current, earlier);
        EXPECT_EQ(renderer.toneMapping, 4);
        EXPECT_TRUE(renderer.xr.enabled);
        EXPECT_TRUE(target->texture->generateMipmaps);
        EXPECT_FALSE(target->texture->needsPMREMUpdate);
    }
}

TEST(CubeCamera, FacesFollowTheCubeCamerasLayers) {
    auto target = std::make_shared<FakeCubeTarget>();
    auto cube = std::make_shared<CubeCamera>(1, 10, target);
    // Set after the faces were built, so a mask copied once in the constructor would be out of
    // date by the time of the update.
    cube->layers.mask = 6;
    RecordingRenderer renderer;
    renderer.cubeTarget = target;
    renderer.cube = cube.get();
    cube->update(renderer, std::make_shared<Scene>());
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(cube->face(i)->layers.mask, 6) << i;
    }
}

} // namespace
} // namespace lib3d
