// The specular-glossiness material drawn by the renderer: its patched physical program compiles and
// links on the real context, lists its own uniforms, and shades a lit face.
#include "lib3d/geometries/BoxGeometry.h"
#include "lib3d/lights/Light.h"
#include "lib3d/loaders/gltf/GLTFSpecularGlossiness.h"
#include "lib3d/math/Color.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/renderers/support/SceneDrawTest.h"
#include "lib3d/renderers/webgl/WebGLProgram.h"
#include "lib3d/renderers/webgl/WebGLProperties.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace lib3d::test {
namespace {

using loaders::GLTFMeshStandardSGMaterial;

constexpr uint32_t kFloatVec3 = 0x8B51; // GL_FLOAT_VEC3

class SpecularGlossinessDrawTest : public SceneDrawTest {};

// The face under a head-on light: red diffuse, a grey specular colour, glossiness 0 (rough). The
// program must hold "specular" as a vec3 and "glossiness", and none of the metal-rough pair.
TEST_F(SpecularGlossinessDrawTest, PatchedProgramLinksAndShades) {
    auto material = std::make_shared<GLTFMeshStandardSGMaterial>();
    material->color->setRGB(0.5, 0.1, 0.1);
    material->setSpecular(std::make_shared<math::Color>(0.2, 0.2, 0.2));
    material->setGlossiness(0.0);
    scene->add(
            std::make_shared<Mesh>(std::make_shared<BoxGeometry>(1, 1, 1), kit::Value(material)));
    auto light = std::make_shared<DirectionalLight>(kit::Value(0xffffff));
    light->position().set(0, 0, 1);
    scene->add(light);

    const Image image = render();
    const uint8_t* centre = image.at(kSize / 2, kSize / 2);
    const uint8_t* corner = image.at(1, 1);
    EXPECT_GT(centre[0], centre[1]) << "the diffuse red leads";
    EXPECT_GT(centre[1], 10) << "the grey specular lifts green";
    EXPECT_NE(centre[0], corner[0]) << "the face is drawn over the clear colour";

    const auto& program = renderer->properties->get(material).currentProgram;
    ASSERT_TRUE(program && program->program);
    std::map<std::string, uint32_t> uniforms;
    const int32_t count = gl->getProgramParameter(*program->program, gl->ACTIVE_UNIFORMS);
    for (int32_t i = 0; i < count; ++i) {
        const zgl::ActiveInfo info = gl->getActiveUniform(*program->program, uint32_t(i));
        uniforms[info.name] = info.type;
    }
    ASSERT_TRUE(uniforms.count("specular"));
    EXPECT_EQ(uniforms["specular"], kFloatVec3);
    EXPECT_TRUE(uniforms.count("glossiness"));
    EXPECT_FALSE(uniforms.count("roughness"));
    EXPECT_FALSE(uniforms.count("metalness"));
}

} // namespace
} // namespace lib3d::test
