// Morph targets of a loaded glTF document drawn by the renderer. A target that lacks an attribute
// another target has moves nothing of it: a small quad at weight 1 on a target with only a normal
// covers its own 16 pixels (not 64, the quad doubled from the origin), and at weight 1 on a target
// with only a position its vertex colour stays as it is (not multiplied by 1 + weight).
#include "GltfDocument.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/renderers/support/SceneDrawTest.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace lib3d::test {
namespace {

using gltftest::GltfDocument;

class GLTFMorphDrawTest : public SceneDrawTest {
protected:
    void SetUp() override {
        SceneDrawTest::SetUp();
        loaders::detail::resetDefaultLoadingManager();
    }
    void TearDown() override {
        loaders::detail::resetDefaultLoadingManager();
        SceneDrawTest::TearDown();
    }

    // The default scene of the document, loaded on the fake loop.
    std::shared_ptr<Object3D> loadScene(const std::string& json) {
        auto parser = loaders::GLTFLoader().createParser(loaders::LoadedData::fromText(json), "");
        auto parsed = parser->parse();
        loop.runUntilIdle();
        EXPECT_EQ(loadertest::errorText(parsed), "");
        if (!parsed.isReady() || parsed.error()) {
            return nullptr;
        }
        const kit::Map result = parsed.get();
        const kit::Value* root = result.find("scene");
        return root ? root->get<Object3D>() : nullptr;
    }

    // The data of a quad from (0.25, 0.25) to (0.375, 0.375): 4 by 4 pixels of the 64-pixel target
    // over -1..1, its edges on pixel edges so that no pixel centre lies on one. Positions are
    // accessor 0, the index 1.
    static GltfDocument quad() {
        GltfDocument d;
        d.floats({0.25f, 0.25f, 0, 0.375f, 0.25f, 0, 0.375f, 0.375f, 0, 0.25f, 0.375f, 0}, "VEC3",
                 R"(,"min":[0.25,0.25,0],"max":[0.375,0.375,0])");
        d.ushorts({0, 1, 2, 0, 2, 3});
        return d;
    }
    // The quad as the one mesh of the scene, with an unlit white material, its other attributes,
    // its targets and its weights as JSON text.
    static std::string document(const GltfDocument& d, const std::string& attributes,
                                const std::string& targets, const std::string& weights) {
        return d.json(R"("extensionsUsed":["KHR_materials_unlit"],
            "materials":[{"pbrMetallicRoughness":{"baseColorFactor":[1,1,1,1]},
                          "extensions":{"KHR_materials_unlit":{}}}],
            "meshes":[{"primitives":[{"attributes":{"POSITION":0,)" +
                      attributes + R"(},"indices":1,"material":0,"targets":[)" + targets +
                      R"(]}],"weights":[)" + weights + R"(]}],
            "nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}],"scene":0)");
    }

    // The pixels that are not the clear colour, and the red channel of each.
    static std::vector<int> covered(const Image& image) {
        std::vector<int> reds;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                if (image.pixel(x, y) != std::vector<uint8_t>{0, 0, 255, 255}) {
                    reds.push_back(image.at(x, y)[0]);
                }
            }
        }
        return reds;
    }

    std::shared_ptr<kit::FakeClock> clock = std::make_shared<kit::FakeClock>();
    kit::EventLoop loop{clock};
    platform::ScopedServices scope{[this] {
        platform::Services s;
        s.loop = &loop;
        s.assets = std::make_shared<platform::FakeAssetBundle>(loop);
        s.files = std::make_shared<platform::FakeFileSystem>(loop);
        s.http = std::make_shared<platform::FakeHttpClient>(loop);
        s.imageDecoder = std::make_shared<platform::StbImageDecoder>();
        s.worker = std::make_shared<platform::InlineWorker>(loop);
        return s;
    }()};
};

// Target 0 moves the positions (by nothing), target 1 only the normals; at weight 1 on target 1
// the quad stays where it is.
TEST_F(GLTFMorphDrawTest, TargetWithoutPositionLeavesTheQuadInPlace) {
    GltfDocument d = quad();
    d.floats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3");                            // 2: normals
    d.floats(std::vector<float>(12, 0.0f), "VEC3", R"(,"min":[0,0,0],"max":[0,0,0])"); // 3
    d.floats({0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0}, "VEC3"); // 4: a normal target
    const auto root =
            loadScene(document(d, R"("NORMAL":2)", R"({"POSITION":3},{"NORMAL":4})", "0,1"));
    ASSERT_TRUE(root);
    scene->add(root);
    const std::vector<int> pixels = covered(render());
    EXPECT_EQ(pixels.size(), 16u) << "64 is the quad doubled from the origin";
}

// Target 0 moves the colours (by nothing), target 1 only the positions (by nothing); at weight 1
// on target 1 the colour 0.4 stays 0.4.
TEST_F(GLTFMorphDrawTest, TargetWithoutColourLeavesTheColour) {
    for (const char* type : {"VEC3", "VEC4"}) {
        SCOPED_TRACE(type);
        const int size = std::string(type) == "VEC3" ? 3 : 4;
        GltfDocument d = quad();
        std::vector<float> colours;
        for (int i = 0; i < 4; ++i) {
            colours.insert(colours.end(), {0.4f, 0.4f, 0.4f});
            if (size == 4) {
                colours.push_back(1.0f);
            }
        }
        d.floats(colours, type);                            // 2: colours
        d.floats(std::vector<float>(4 * size, 0.0f), type); // 3: a colour target
        d.floats(std::vector<float>(12, 0.0f), "VEC3", R"(,"min":[0,0,0],"max":[0,0,0])"); // 4
        scene = std::make_shared<Scene>();
        const auto root =
                loadScene(document(d, R"("COLOR_0":2)", R"({"COLOR_0":3},{"POSITION":4})", "0,1"));
        ASSERT_TRUE(root);
        scene->add(root);
        const std::vector<int> reds = covered(render());
        ASSERT_EQ(reds.size(), 16u);
        // 0.4 of 255 is 102 with linear output; one step either way for the float colour's
        // rounding to 8 bits. 204 is the colour multiplied by 1 + weight.
        EXPECT_EQ(std::count_if(reds.begin(), reds.end(),
                                [](int red) { return red < 101 || red > 103; }),
                  0)
                << "red " << reds[0];
    }
}

} // namespace
} // namespace lib3d::test
