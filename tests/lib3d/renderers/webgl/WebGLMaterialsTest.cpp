// The background pass (clear colour and clears, as call logs) and the material values written into
// uniforms maps before an upload.
#include "lib3d/renderers/webgl/WebGLMaterials.h"

#include "kit/Errors.h"
#include "lib3d/core/Constants.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/materials/MeshPhongMaterial.h"
#include "lib3d/materials/PointsMaterial.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/math/Matrix3.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/support/RenderHarness.h"
#include "lib3d/renderers/webgl/WebGLBackground.h"
#include "lib3d/renderers/webgl/WebGLPrograms.h"
#include "lib3d/renderers/webgl/WebGLProperties.h"
#include "lib3d/renderers/webgl/WebGLRenderLists.h"
#include "lib3d/renderers/webgl/WebGLState.h"
#include "lib3d/scenes/Fog.h"
#include "lib3d/scenes/Scene.h"
#include "lib3d/textures/Texture.h"

#include <cmath>

namespace lib3d::test {
namespace {

using Calls = std::vector<std::string>;

// Fixture for the tests that drive parts of a renderer directly. A test calls make() before any
// other helper, because uniformsOf() dereferences the renderer without a check.
class RendererPartsTest : public RenderTest {
protected:
    // Replaces any renderer made earlier. The log is emptied last, after the new renderer is built
    // and the old one destroyed, so a test that reads calls from gl sees just those made after
    // make().
    WebGLRenderer& make(bool alpha = false) {
        renderer = std::make_unique<WebGLRenderer>(
                WebGLRendererOptions{.width = 16, .height = 16, .gl = gl, .alpha = alpha});
        gl->clear();
        return *renderer;
    }
    // The renderer is destroyed before the base fixture tears down, since it was built on the gl
    // that the base fixture provides.
    void TearDown() override {
        renderer.reset();
        RenderTest::TearDown();
    }
    Uniforms uniformsOf(const Material& material) {
        return renderer->programCache->getUniforms(material);
    }
    // The record must exist, as the result of find() is dereferenced unchecked. The returned Value
    // is a copy: a matrix, vector or colour inside it is still shared with the map and can be
    // changed through as<>(), but a number must be replaced through find() itself.
    static kit::Value value(const Uniforms& uniforms, const char* name) {
        return (*uniforms.find(name))->value;
    }

    std::unique_ptr<WebGLRenderer> renderer;
};

// Shows when a frame's background pass clears and with which colour. A scene's own colour forces a
// clear even with autoClear off; without one, autoClear decides, and the clear colour falls back
// to black with alpha 1, or alpha 0 for a renderer made with alpha.
TEST_F(RendererPartsTest, BackgroundClears) {
    struct Case {
        const char* name;
        bool alpha;
        bool autoClear;
        bool scene; // a Scene, or a plain node
        // The plain-node case fills this in too, but it is never applied there, because the cast
        // to Scene fails.
        std::optional<math::Color> background;
        // Checked in every case, including the one that expects no clear: the colour is set even
        // when nothing is cleared with it.
        math::Vector4 clearColor;
        Calls clears;
    };
    const std::vector<Case> cases = {
            {"no background, autoClear",
             false,
             true,
             true,
             std::nullopt,
             {0, 0, 0, 1},
             {"clear(17664)"}},
            {"background colour, autoClear off",
             false,
             false,
             true,
             math::Color(0.5, 0.6, 0.7),
             {0.5, 0.6, 0.7, 1},
             {"clear(17664)"}},
            {"no background, autoClear off", false, false, true, std::nullopt, {0, 0, 0, 1}, {}},
            {"a plain node has no background",
             false,
             true,
             false,
             math::Color(0.5, 0.6, 0.7),
             {0, 0, 0, 1},
             {"clear(17664)"}},
            {"alpha: clear alpha 0",
             true,
             true,
             true,
             std::nullopt,
             {0, 0, 0, 0},
             {"clear(17664)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Alpha is fixed at construction, so each case needs its own renderer; this also empties
        // the call log, which is compared whole below.
        make(c.alpha);
        renderer->autoClear = c.autoClear;
        std::shared_ptr<Object3D> root =
                c.scene ? std::make_shared<Scene>() : std::make_shared<Object3D>();
        // Only a scene has a clear colour of its own.
        if (auto* scene = dynamic_cast<Scene*>(root.get()); scene && c.background) {
            scene->background = std::make_shared<math::Color>(*c.background);
        }
        WebGLRenderList list;
        renderer->background->render(list, *root);
        EXPECT_TRUE(renderer->state->colorBuffer.currentColorClear.equals(c.clearColor));
        EXPECT_EQ(gl->callsOf("clear"), c.clears);
    }
}

TEST_F(RendererPartsTest, UvTransformPrecedence) {
    make();
    // Textures differ only in their x offset, so a single matrix element tells which of them
    // supplied the transform.
    const auto texture = [](double offsetX) {
        auto t = std::make_shared<Texture>();
        t->offset.set(offsetX, 0);
        return t;
    };
    // Element 6 is the x translation of the column-major matrix: an offset of 0.25 shows up there
    // as 0.25.
    const auto transformX = [&](const Uniforms& uniforms) {
        return value(uniforms, "uvTransform").as<math::Matrix3>()->elements[6];
    };
    auto material = std::make_shared<MeshPhongMaterial>();
    Uniforms uniforms = uniformsOf(*material);
    // 9 is a marker that none of the textures below could produce. The write reaches the map
    // because the record holds the matrix by shared pointer.
    value(uniforms, "uvTransform").as<math::Matrix3>()->elements[6] = 9;
    renderer->materials->refreshMaterialUniforms(uniforms, material, nullptr, 1, 16);
    EXPECT_EQ(transformX(uniforms), 9) << "no UV-bearing slot: left as it was";

    // Both slots are filled at once, so the result shows their order of precedence and not which
    // was assigned last: 0.5 comes from the normal map, 0.25 would come from the alpha map.
    material->alphaMap = texture(0.25);
    material->normalMap = texture(0.5);
    renderer->materials->refreshMaterialUniforms(uniforms, material, nullptr, 1, 16);
    EXPECT_EQ(transformX(uniforms), 0.5) << "the normal map before the alpha map";

    material->map = texture(0.75);
    renderer->materials->refreshMaterialUniforms(uniforms, material, nullptr, 1, 16);
    EXPECT_EQ(transformX(uniforms), 0.75) << "the map always wins";
    EXPECT_EQ(value(uniforms, "map").get<Texture>(), material->map);
}

TEST_F(RendererPartsTest, RefreshValuesByKind) {
    make();
    {
        SCOPED_TRACE("normal scale on a back side");
        auto material = std::make_shared<MeshBasicMaterial>();
        // The map is built for a Phong material because it must hold a normalScale record;
        // refreshUniformsCommon then reads the slots of the basic material passed to it.
        Uniforms uniforms = renderer->programCache->getUniforms(MeshPhongMaterial());
        material->normalMap = std::make_shared<Texture>();
        material->normalScale = std::make_shared<math::Vector2>(1, 2);
        material->side = BackSide;
        renderer->materials->refreshUniformsCommon(uniforms, material);
        EXPECT_EQ(*value(uniforms, "normalScale").as<math::Vector2>(), math::Vector2(-1, -2));
        // The sign change belongs to the uniform's own vector. Were it made on the material's
        // vector, or were the two shared, a second refresh would turn (-1, -2) back into (1, 2).
        EXPECT_EQ(*material->normalScale, math::Vector2(1, 2));
        EXPECT_NE(value(uniforms, "normalScale").as<math::Vector2>(), material->normalScale);
    }
    {
        SCOPED_TRACE("shininess");
        auto material = std::make_shared<MeshPhongMaterial>();
        Uniforms uniforms = uniformsOf(*material);
        // Zero is raised to a floor of 0.0001, while 30 passes through unchanged.
        for (auto [shininess, expected] : {std::pair{0.0, 0.0001}, std::pair{30.0, 30.0}}) {
            material->shininess = shininess;
            renderer->materials->refreshMaterialUniforms(uniforms, material, nullptr, 1, 16);
            EXPECT_EQ(value(uniforms, "shininess").asDouble(), expected);
        }
    }
    {
        SCOPED_TRACE("points size and scale");
        auto material = std::make_shared<PointsMaterial>();
        material->size = 4;
        Uniforms uniforms = uniformsOf(*material);
        // The last two arguments are the pixel ratio and the height: size is 4 * 2 = 8 and scale
        // is 900 * 0.5 = 450.
        renderer->materials->refreshMaterialUniforms(uniforms, material, nullptr, 2, 900);
        EXPECT_EQ(value(uniforms, "size").asDouble(), 8);
        EXPECT_EQ(value(uniforms, "scale").asDouble(), 450);
    }
    {
        SCOPED_TRACE("alphaTest");
        auto material = std::make_shared<MeshBasicMaterial>();
        Uniforms uniforms = uniformsOf(*material);
        (*uniforms.find("alphaTest"))->value = 0.125;
        renderer->materials->refreshMaterialUniforms(uniforms, material, nullptr, 1, 16);
        // With no alpha test set on the material the record is skipped, so the 0.125 planted above
        // survives the refresh.
        EXPECT_EQ(value(uniforms, "alphaTest").asDouble(), 0.125);
        material->setAlphaTest(0.5);
        renderer->materials->refreshMaterialUniforms(uniforms, material, nullptr, 1, 16);
        EXPECT_EQ(value(uniforms, "alphaTest").asDouble(), 0.5);
    }
    {
        SCOPED_TRACE("flipEnvMap");
        auto material = std::make_shared<MeshBasicMaterial>();
        Uniforms uniforms = uniformsOf(*material);
        auto cube = std::make_shared<CubeTexture>();
        auto renderTargetCube = std::make_shared<CubeTexture>();
        renderTargetCube->isRenderTargetTexture = true;
        // Only a cube texture that does not come from a render target gives -1. The render-target
        // cube and the plain texture both give 1.
        for (auto [texture, expected] :
             {std::pair<std::shared_ptr<Texture>, int64_t>{cube, -1},
              std::pair<std::shared_ptr<Texture>, int64_t>{renderTargetCube, 1},
              std::pair<std::shared_ptr<Texture>, int64_t>{std::make_shared<Texture>(), 1}}) {
            // The environment map is taken from the material's entry in the renderer's properties;
            // the material's own slot is never set here.
            renderer->properties->get(std::shared_ptr<Material>(material)).envMap = texture;
            renderer->materials->refreshMaterialUniforms(uniforms, material, nullptr, 1, 16);
            EXPECT_EQ(value(uniforms, "flipEnvMap").asInt(), expected);
            EXPECT_EQ(value(uniforms, "envMap").get<Texture>(), texture);
        }
    }
    {
        // Values equal to the ones held are not written again: equal means equal to the bit.
        SCOPED_TRACE("repeated refreshes");
        auto material = std::make_shared<MeshBasicMaterial>();
        Uniforms uniforms = uniformsOf(*material);
        (*uniforms.find("opacity"))->value = kit::Value(int64_t{1});
        // Keeps the colour object the map starts with, so the checks can tell a write into it from
        // a replacement.
        const std::shared_ptr<math::Color> held = value(uniforms, "diffuse").as<math::Color>();
        // The first pair meets an opacity held as the integer 1, equal in value but of another
        // kind, and must still store a double. The next two change only the sign of a zero, in red
        // and then in both, which a plain == would miss. The last two change red alone, then
        // opacity alone, so neither may hold back the other's write.
        for (auto [r, opacity] : {std::pair{0.0, 1.0}, std::pair{-0.0, -0.0}, std::pair{0.0, 0.0},
                                  std::pair{0.25, 0.0}, std::pair{0.25, 0.5}}) {
            material->color->setRGB(r, 1, 0);
            material->opacity = opacity;
            renderer->materials->refreshMaterialUniforms(uniforms, material, nullptr, 1, 16);
            const kit::Value written = value(uniforms, "opacity");
            // Fatal on failure, since the lines below read the value as a double.
            ASSERT_TRUE(written.isDouble());
            EXPECT_EQ(std::signbit(written.asDouble()), std::signbit(opacity));
            EXPECT_EQ(written.asDouble(), opacity);
            EXPECT_EQ(std::signbit(held->r), std::signbit(r));
            EXPECT_EQ(*held, math::Color(r, 1, 0));
        }
        EXPECT_EQ(value(uniforms, "diffuse").as<math::Color>(), held); // written in place
    }
    {
        SCOPED_TRACE("a shader material only loses its dirty flag");
        auto material = std::make_shared<ShaderMaterial>();
        material->uniformsDirty = true;
        // Left empty on purpose: a shader material must not look up any record, whereas a basic
        // material given an empty map throws, as the last case shows.
        Uniforms uniforms;
        renderer->materials->refreshMaterialUniforms(uniforms, material, nullptr, 1, 16);
        EXPECT_TRUE(uniforms.empty());
        EXPECT_EQ(material->uniformsDirty, false);
    }
    {
        SCOPED_TRACE("fog, and a record the map lacks");
        auto material = std::make_shared<MeshBasicMaterial>();
        Uniforms uniforms = uniformsOf(*material);
        Fog fog(kit::Value(0x336699), 2, 9);
        renderer->materials->refreshFogUniforms(uniforms, fog);
        EXPECT_EQ(*value(uniforms, "fogColor").as<math::Color>(), *fog.color);
        // Equal colours in separate objects: the fog's colour is copied into the uniform, so the
        // two never alias.
        EXPECT_NE(value(uniforms, "fogColor").as<math::Color>(), fog.color);
        EXPECT_EQ(value(uniforms, "fogFar").asDouble(), 9);
        // A record that is absent is reported by an exception; it is neither created nor passed
        // over.
        Uniforms empty;
        EXPECT_THROW(renderer->materials->refreshMaterialUniforms(empty, material, nullptr, 1, 16),
                     kit::StateError);
    }
}

} // namespace
} // namespace lib3d::test
